#pragma once

#include "TDItem.h"

#include <string>

namespace qorvel {

// How the command line prints a module: aligned text columns or one JSON object per line whose
// keys are the record's field names.
[[nodiscard]] std::string ModeInWords(std::uint16_t flags);
[[nodiscard]] std::string RecordHeader();
[[nodiscard]] std::string RecordText(const TDItem& item);
[[nodiscard]] std::string RecordJson(const TDItem& item);

// A datagram for the terminal: printable ASCII as it is, the rest escaped, long ones cut.
[[nodiscard]] std::string PrintableDatagram(std::string_view datagram);

} // namespace qorvel

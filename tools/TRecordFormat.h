#pragma once

#include "TDItem.h"

#include <string>

namespace qorvel {

// How the command line prints a module in aligned text columns (JSON and CSV: ModuleFile.h). Text
// from the network is shown by PrintableText, so that no byte a module sends reaches the terminal
// as a control character.
[[nodiscard]] std::string ModeInWords(std::uint16_t flags);
[[nodiscard]] std::string RecordHeader();
[[nodiscard]] std::string RecordText(const TDItem& item);

// A datagram for the terminal: printable ASCII as it is, the rest escaped, long ones cut.
[[nodiscard]] std::string PrintableDatagram(std::string_view datagram);

} // namespace qorvel

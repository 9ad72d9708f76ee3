#pragma once

#include <string_view>

namespace qorvel {

// Whether a text can go into a settings request as the user means it. The number rule reads
// anything, but 300 would go out as 44 and a half-typed address with zeros.
enum class TFieldCheck
{
    Ok,
    Incomplete, // an address group without a digit
    OutOfRange, // a group above 255, a port above 65535
    Malformed,  // anything but digits, dots and blanks
};

// Four groups of one to three digits separated by dots, each 0 to 255; blanks around the digits
// of a group are what an IP field shows for missing optional digits.
[[nodiscard]] TFieldCheck CheckAddressText(std::string_view text) noexcept;

// Digits from 0 to 65535, blanks around them allowed; an empty field sends 0.
[[nodiscard]] TFieldCheck CheckPortText(std::string_view text) noexcept;

} // namespace qorvel

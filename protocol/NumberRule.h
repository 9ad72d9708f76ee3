#pragma once

#include <cstdint>
#include <string_view>

namespace qorvel {

// The one rule by which every routine reads a number from text: leading spaces are skipped, then
// an optional "+" or "-", then "$", "x", "X", "0x" or "0X" selects hexadecimal (either letter
// case), otherwise decimal. Digits are read up to the first character that is not a digit of the
// base; the value read so far is the result (0 when there are none). A "-" counts only when the
// digits run to the end of the text. Values wrap modulo 2^64, so the low bits the callers keep are
// always those of the written number.
[[nodiscard]] std::int64_t ReadNumber(std::string_view text) noexcept;

} // namespace qorvel

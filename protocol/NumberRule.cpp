/*
 * Reads a number by one shared rule: ReadNumber skips spaces, a sign and a hex prefix, then adds
 * digits that DigitValue accepts for the base until the first one it rejects.
 */
#include "NumberRule.h"

namespace qorvel {
namespace {

int DigitValue(char c, unsigned base) noexcept
{
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    }
    // A digit at or above the base is rejected, so "A" ends a decimal number.
    return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

} // namespace

std::int64_t ReadNumber(std::string_view text) noexcept
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0) {
            break;
        }
        value = value * base + static_cast<unsigned>(digit);
    }
    // "-12" gives -12, but "-12z" gives 12, as its digits stop short of the end.
    if (negative && i == text.size()) {
        // Negation in unsigned arithmetic, so it wraps modulo 2^64 with no overflow.
        value = ~value + 1;
    }
    return static_cast<std::int64_t>(value);
}

} // namespace qorvel

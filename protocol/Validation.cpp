/*
 * Checks the text of an address or port field before it goes into a settings request.
 * CheckAddressText cuts the text at dots, trims blanks around each group and hands each group to
 * CheckNumber with limits of three digits and 255. CheckPortText trims once and checks the rest
 * against five digits and 65535.
 */
#include "Validation.h"

namespace qorvel {
namespace {

// Strips only ASCII spaces from both ends, and other whitespace later counts as a non-digit. An
// all-blank group such as "   " becomes empty.
std::string_view Trimmed(std::string_view text) noexcept
{
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// Digits only, at most maxDigits of them, value at most max.
TFieldCheck CheckNumber(std::string_view digits, std::size_t maxDigits, unsigned long max) noexcept
{
    // Stops at the first digit that takes the value past max, so the value stays at or below max *
    // 10 + 9 and cannot wrap. A later non-digit is then not seen: "300x" against 255 gives
    // OutOfRange at the third digit.
    unsigned long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return TFieldCheck::Malformed;
        }
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > max) {
            return TFieldCheck::OutOfRange;
        }
    }
    // Too many digits with a small value, such as "0001" for an address group, is also OutOfRange.
    // An empty text comes back Ok.
    return digits.size() > maxDigits ? TFieldCheck::OutOfRange : TFieldCheck::Ok;
}

} // namespace

TFieldCheck CheckAddressText(std::string_view text) noexcept
{
    TFieldCheck worst = TFieldCheck::Ok;
    std::size_t groups = 0;
    for (;;) {
        const auto dot = text.find('.');
        const std::string_view group = Trimmed(text.substr(0, dot));
        ++groups;
        TFieldCheck check = group.empty() ? TFieldCheck::Incomplete : CheckNumber(group, 3, 255);
        if (check == TFieldCheck::Malformed) {
            return check;
        }
        // worst keeps the first result that is not Ok. For "300.1.   .1" it is OutOfRange,
        // although a later group is Incomplete.
        if (worst == TFieldCheck::Ok) {
            worst = check;
        }
        if (dot == std::string_view::npos) {
            break;
        }
        text.remove_prefix(dot + 1);
    }
    // Any number of dots other than three is Malformed, whatever the groups held. An empty text is
    // one empty group, so it is Malformed too.
    return groups == 4 ? worst : TFieldCheck::Malformed;
}

TFieldCheck CheckPortText(std::string_view text) noexcept
{
    const std::string_view digits = Trimmed(text);
    // An empty or all-blank port is accepted.
    return digits.empty() ? TFieldCheck::Ok : CheckNumber(digits, 5, 65535);
}

} // namespace qorvel

#pragma once

#include "TDItem.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Conversions between the display form of a module's settings and Intel HEX record lines.
// Character positions count from 1: character 1 of a record line is its ":". Reading never goes
// past the end of a line; a character beyond it counts as a missing digit.
namespace qorvel {

// Each character's code as two upper-case hex digits: "CALL" gives "43414C4C".
[[nodiscard]] std::string TextToHex(std::string_view text);

// Splits off the part before the first "." and leaves what follows it in rest; without a ".",
// the whole rest is the part and rest becomes empty.
[[nodiscard]] std::string_view NextOctet(std::string_view& rest) noexcept;

// Four octets, each read by the number rule and written as the two hex digits of its low 8 bits.
[[nodiscard]] std::string IpToHex(std::string_view text);

// The number in text as four hex digits, high byte first; only the low 16 bits are kept.
[[nodiscard]] std::string WordToHex(std::string_view text);

// The twelve digits of a MAC text "aa:bb:cc:dd:ee:ff", letter case kept.
[[nodiscard]] std::string MacToHex(std::string_view mac);

// The line with its checksum (two upper-case digits) and a line feed appended.
[[nodiscard]] std::string AddChecksum(std::string_view line);

namespace detail {

// The value of a hex digit, or -1.
inline constexpr std::array<signed char, 256> HexValues = [] {
    std::array<signed char, 256> values{};
    for (auto& v : values) {
        v = -1;
    }
    for (int c = 0; c < 10; ++c) {
        values['0' + c] = static_cast<signed char>(c);
    }
    for (int c = 0; c < 6; ++c) {
        values['A' + c] = static_cast<signed char>(10 + c);
        values['a' + c] = static_cast<signed char>(10 + c);
    }
    return values;
}();

[[nodiscard]] std::uint8_t ByteAtByRule(std::string_view line, std::size_t pos) noexcept;

} // namespace detail

// The data byte whose two hex digits stand at characters pos and pos+1, read by the number rule.
[[nodiscard]] inline std::uint8_t ByteAt(std::string_view line, std::size_t pos) noexcept
{
    // Two hex digits, as every well-formed record has: what the number rule gives for them,
    // without going through it (a test holds the two to the same answer for every pair of
    // characters). Anything else goes through the rule.
    if (pos >= 1 && pos < line.size()) {
        const int high = detail::HexValues[static_cast<unsigned char>(line[pos - 1])];
        const int low = detail::HexValues[static_cast<unsigned char>(line[pos])];
        if ((high | low) >= 0) {
            return static_cast<std::uint8_t>(high * 16 + low);
        }
    }
    return detail::ByteAtByRule(line, pos);
}

// The four characters whose codes are data bytes 0-3 (characters 10-17).
[[nodiscard]] std::string RecordTag(std::string_view line);

// Whether RecordTag(line) is exactly tag, without making the text of it.
[[nodiscard]] bool HasTag(std::string_view line, std::string_view tag) noexcept;

// Characters 18-29 as six pairs joined by ":", letters copied as they are.
[[nodiscard]] std::string MacFromRecord(std::string_view line);

// The bytes at pos, pos+2, pos+4 and pos+6 as dotted decimal.
[[nodiscard]] std::string IpFromRecord(std::string_view line, std::size_t pos);

// The byte at pos times 256 plus the byte at pos+2.
[[nodiscard]] inline std::uint16_t WordFromRecord(std::string_view line, std::size_t pos) noexcept
{
    return static_cast<std::uint16_t>(ByteAt(line, pos) * 256 + ByteAt(line, pos + 2));
}

// The bytes at pos and pos+2 in decimal, joined by "-".
[[nodiscard]] std::string VerFromRecord(std::string_view line, std::size_t pos);

// Splits a datagram's text into lines at CR, LF or CRLF; a final line break adds no empty line.
// The list of views is reused so that a search neither copies nor allocates per datagram; its
// lines stay valid as long as the text does.
void SplitLines(std::string_view text, std::vector<std::string_view>& lines);
void SplitLines(std::string_view text, std::vector<std::string>& lines);
[[nodiscard]] std::vector<std::string> SplitLines(std::string_view text);

// Whether ApplyDeviceLines reads the version bytes or leaves Ver as it is: an announcement carries
// the module's version, a confirmation's version bytes are not read.
enum class TVersionField
{
    Read,
    Keep,
};

// Fills record from the first four lines of a reply. A reply with fewer than four lines is not
// a module's configuration: the record is left untouched and the result is false.
bool ApplyDeviceLines(std::span<const std::string_view> lines, TDItem& record,
                      TVersionField version);
bool ApplyDeviceLines(const std::vector<std::string>& lines, TDItem& record, TVersionField version);

// Views of the first lines of a list of strings, to read them without a copy.
[[nodiscard]] std::vector<std::string_view> LineViews(const std::vector<std::string>& lines);

} // namespace qorvel

#pragma once

#include "TDItem.h"

#include <cstdint>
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

// The data byte whose two hex digits stand at characters pos and pos+1, read by the number rule.
[[nodiscard]] std::uint8_t ByteAt(std::string_view line, std::size_t pos) noexcept;

// The four characters whose codes are data bytes 0-3 (characters 10-17).
[[nodiscard]] std::string RecordTag(std::string_view line);

// Characters 18-29 as six pairs joined by ":", letters copied as they are.
[[nodiscard]] std::string MacFromRecord(std::string_view line);

// The bytes at pos, pos+2, pos+4 and pos+6 as dotted decimal.
[[nodiscard]] std::string IpFromRecord(std::string_view line, std::size_t pos);

// The byte at pos times 256 plus the byte at pos+2.
[[nodiscard]] std::uint16_t WordFromRecord(std::string_view line, std::size_t pos) noexcept;

// The bytes at pos and pos+2 in decimal, joined by "-".
[[nodiscard]] std::string VerFromRecord(std::string_view line, std::size_t pos);

// Splits a datagram's text into lines at CR, LF or CRLF; a final line break adds no empty line.
// The list is reused so that a search does not allocate per datagram.
void SplitLines(std::string_view text, std::vector<std::string>& lines);
[[nodiscard]] std::vector<std::string> SplitLines(std::string_view text);

// Fills record from the first four lines of a reply. A reply with fewer than four lines is not
// a module's configuration: the record is left untouched and the result is false.
bool ApplyDeviceLines(const std::vector<std::string>& lines, TDItem& record, bool withVersion);

} // namespace qorvel

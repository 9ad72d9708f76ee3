#include "Records.h"

#include "NumberRule.h"

#include <array>
#include <charconv>

namespace qorvel {
namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

void AppendHexByte(std::string& out, unsigned value)
{
    out.push_back(HexDigits[(value >> 4) & 0xF]);
    out.push_back(HexDigits[value & 0xF]);
}

void AppendDecimal(std::string& out, unsigned value)
{
    std::array<char, 8> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

} // namespace

std::string TextToHex(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        AppendHexByte(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::string_view NextOctet(std::string_view& rest) noexcept
{
    const auto dot = rest.find('.');
    std::string_view part = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    return part;
}

std::string IpToHex(std::string_view text)
{
    std::string out;
    out.reserve(8);
    std::string_view rest = text;
    for (int i = 0; i < 4; ++i) {
        AppendHexByte(out, static_cast<unsigned>(ReadNumber(NextOctet(rest))) & 0xFF);
    }
    return out;
}

std::string WordToHex(std::string_view text)
{
    const auto value = static_cast<std::uint64_t>(ReadNumber(text));
    std::string out;
    out.reserve(4);
    AppendHexByte(out, static_cast<unsigned>(value >> 8) & 0xFF);
    AppendHexByte(out, static_cast<unsigned>(value) & 0xFF);
    return out;
}

std::string MacToHex(std::string_view mac)
{
    std::string out;
    out.reserve(12);
    for (std::size_t pos = 1; pos <= 17; ++pos) {
        if (pos % 3 == 0) {
            continue; // the separators at 3, 6, 9, 12 and 15
        }
        out.push_back(pos <= mac.size() ? mac[pos - 1] : '0');
    }
    return out;
}

std::uint8_t ByteAt(std::string_view line, std::size_t pos) noexcept
{
    // The pair is read as a hexadecimal number: "$" and the two characters, the missing ones
    // left out, so that a short or damaged pair gives the value of its valid leading digits.
    std::array<char, 3> pair{'$', '\0', '\0'};
    std::size_t length = 1;
    for (std::size_t k = 0; k < 2 && pos + k >= 1 && pos + k <= line.size(); ++k) {
        pair[length++] = line[pos + k - 1];
    }
    return static_cast<std::uint8_t>(ReadNumber(std::string_view(pair.data(), length)) & 0xFF);
}

std::string AddChecksum(std::string_view line)
{
    const std::string_view body = line.empty() ? line : line.substr(1);
    unsigned sum = 0;
    for (std::size_t i = 0; i < body.size(); i += 2) {
        sum += ByteAt(body, i + 1);
    }
    std::string out;
    out.reserve(line.size() + 3);
    out.append(line);
    AppendHexByte(out, (256 - (sum & 0xFF)) % 256);
    out.push_back('\n');
    return out;
}

std::string RecordTag(std::string_view line)
{
    std::string tag;
    tag.reserve(4);
    for (std::size_t k = 0; k < 4; ++k) {
        tag.push_back(static_cast<char>(ByteAt(line, 10 + 2 * k)));
    }
    return tag;
}

std::string MacFromRecord(std::string_view line)
{
    std::string mac;
    mac.reserve(17);
    for (std::size_t k = 0; k < 6; ++k) {
        if (k > 0) {
            mac.push_back(':');
        }
        for (std::size_t d = 0; d < 2; ++d) {
            const std::size_t pos = 18 + 2 * k + d;
            mac.push_back(pos <= line.size() ? line[pos - 1] : '0');
        }
    }
    return mac;
}

std::string IpFromRecord(std::string_view line, std::size_t pos)
{
    std::string ip;
    ip.reserve(15);
    for (std::size_t k = 0; k < 4; ++k) {
        if (k > 0) {
            ip.push_back('.');
        }
        AppendDecimal(ip, ByteAt(line, pos + 2 * k));
    }
    return ip;
}

std::uint16_t WordFromRecord(std::string_view line, std::size_t pos) noexcept
{
    return static_cast<std::uint16_t>(ByteAt(line, pos) * 256 + ByteAt(line, pos + 2));
}

std::string VerFromRecord(std::string_view line, std::size_t pos)
{
    std::string ver;
    ver.reserve(7);
    AppendDecimal(ver, ByteAt(line, pos));
    ver.push_back('-');
    AppendDecimal(ver, ByteAt(line, pos + 2));
    return ver;
}

void SplitLines(std::string_view text, std::vector<std::string>& lines)
{
    std::size_t count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') {
            ++end;
        }
        if (count < lines.size()) {
            lines[count].assign(text.substr(start, end - start));
        } else {
            lines.emplace_back(text.substr(start, end - start));
        }
        ++count;
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n') {
            ++end;
        }
        start = end + 1;
    }
    lines.resize(count);
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    SplitLines(text, lines);
    return lines;
}

bool ApplyDeviceLines(const std::vector<std::string>& lines, TDItem& record, bool withVersion)
{
    if (lines.size() < 4) {
        return false;
    }
    const std::string_view r0 = lines[0];
    const std::string_view r1 = lines[1];
    const std::string_view r2 = lines[2];
    const std::string_view r3 = lines[3];
    record.Mac = MacFromRecord(r0);
    record.LIp = IpFromRecord(r0, 30);
    record.Port = WordFromRecord(r0, 38);
    record.Subnet = IpFromRecord(r1, 10);
    record.Gateway = IpFromRecord(r1, 18);
    record.Ip1 = IpFromRecord(r1, 30);
    record.Port1 = WordFromRecord(r1, 38);
    record.Ip2 = IpFromRecord(r2, 10);
    record.Port2 = WordFromRecord(r2, 18);
    record.Ip3 = IpFromRecord(r2, 22);
    record.Port3 = WordFromRecord(r2, 30);
    record.Ip4 = IpFromRecord(r3, 10);
    record.Port4 = WordFromRecord(r3, 18);
    if (withVersion) {
        record.Ver = VerFromRecord(r3, 38);
    }
    record.Flags = WordFromRecord(r1, 26);
    return true;
}

} // namespace qorvel

#include "Records.h"

#include "NumberRule.h"

#include <array>
#include <cstring>

namespace qorvel {
namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

void AppendHexByte(std::string& out, unsigned value)
{
    out.push_back(HexDigits[(value >> 4) & 0xF]);
    out.push_back(HexDigits[value & 0xF]);
}

// The decimal text of every byte, so that an address is put together without a division.
struct TDecimal
{
    std::array<char, 3> Text{};
    std::size_t Length = 0;
};
constexpr std::array<TDecimal, 256> Decimals = [] {
    std::array<TDecimal, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        TDecimal& d = table[v];
        const auto put = [&d](unsigned digit) {
            d.Text[d.Length++] = static_cast<char>('0' + digit);
        };
        if (v >= 100) {
            put(v / 100);
        }
        if (v >= 10) {
            put(v / 10 % 10);
        }
        put(v % 10);
    }
    return table;
}();

// The bytes at pos, pos+2, ... in decimal, joined by separator, put together character by
// character on the stack and assigned in one go. Even "255.255.255.255" fits in the small-string
// buffer of the usual standard libraries, so reading into a record allocates nothing.
template <std::size_t Count>
void AssignDecimals(std::string& out, std::string_view line, std::size_t pos, char separator)
{
    // Each byte writes all three characters of its slot and keeps as many as its text has: the
    // buffer leaves room for that after the last one.
    std::array<char, 4 * Count> text;
    char* end = text.data();
    for (std::size_t k = 0; k < Count; ++k) {
        if (k > 0) {
            *end++ = separator;
        }
        const TDecimal& d = Decimals[ByteAt(line, pos + 2 * k)];
        end[0] = d.Text[0];
        end[1] = d.Text[1];
        end[2] = d.Text[2];
        end += d.Length;
    }
    out.assign(text.data(), end);
}

// The field routines below write straight into a record's texts, so that reading an
// announcement makes no temporary strings.
void AssignMac(std::string& out, std::string_view line)
{
    out.resize(17);
    char* const mac = out.data();
    for (std::size_t k = 0; k < 6; ++k) {
        for (std::size_t d = 0; d < 2; ++d) {
            const std::size_t pos = 18 + 2 * k + d;
            mac[3 * k + d] = pos <= line.size() ? line[pos - 1] : '0';
        }
        if (k < 5) {
            mac[3 * k + 2] = ':';
        }
    }
}

// "192.168.1.100"
void AssignIp(std::string& out, std::string_view line, std::size_t pos)
{
    AssignDecimals<4>(out, line, pos, '.');
}

// "1-3"
void AssignVer(std::string& out, std::string_view line, std::size_t pos)
{
    AssignDecimals<2>(out, line, pos, '-');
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

std::uint8_t detail::ByteAtByRule(std::string_view line, std::size_t pos) noexcept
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

bool HasTag(std::string_view line, std::string_view tag) noexcept
{
    if (tag.size() != 4) {
        return false;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        if (ByteAt(line, 10 + 2 * k) != static_cast<unsigned char>(tag[k])) {
            return false;
        }
    }
    return true;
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
    AssignMac(mac, line);
    return mac;
}

std::string IpFromRecord(std::string_view line, std::size_t pos)
{
    std::string ip;
    AssignIp(ip, line, pos);
    return ip;
}

std::string VerFromRecord(std::string_view line, std::size_t pos)
{
    std::string ver;
    AssignVer(ver, line, pos);
    return ver;
}

void SplitLines(std::string_view text, std::vector<std::string_view>& lines)
{
    lines.clear();
    const char* const begin = text.data();
    const std::size_t size = text.size();
    // Where the next line feed and the next carriage return are, each looked for again only
    // once it has been passed: most datagrams hold no carriage return at all.
    const auto find = [begin, size](char c, std::size_t from) {
        const void* at = std::memchr(begin + from, c, size - from);
        return at != nullptr ? static_cast<std::size_t>(static_cast<const char*>(at) - begin)
                             : size;
    };
    std::size_t feed = find('\n', 0);
    std::size_t ret = find('\r', 0);
    std::size_t start = 0;
    while (start < size) {
        if (feed < start) {
            feed = find('\n', start);
        }
        if (ret < start) {
            ret = find('\r', start);
        }
        std::size_t end = std::min(feed, ret);
        lines.push_back(text.substr(start, end - start));
        if (end == ret && end + 1 < size && begin[end + 1] == '\n') {
            ++end; // CR LF is one break
        }
        start = end + 1;
    }
}

void SplitLines(std::string_view text, std::vector<std::string>& lines)
{
    std::vector<std::string_view> views;
    SplitLines(text, views);
    lines.assign(views.begin(), views.end());
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    SplitLines(text, lines);
    return lines;
}

std::vector<std::string_view> LineViews(const std::vector<std::string>& lines)
{
    return {lines.begin(), lines.end()};
}

bool ApplyDeviceLines(const std::vector<std::string>& lines, TDItem& record, TVersionField version)
{
    return ApplyDeviceLines(LineViews(lines), record, version);
}

bool ApplyDeviceLines(std::span<const std::string_view> lines, TDItem& record,
                      TVersionField version)
{
    if (lines.size() < 4) {
        return false;
    }
    const std::string_view r0 = lines[0];
    const std::string_view r1 = lines[1];
    const std::string_view r2 = lines[2];
    const std::string_view r3 = lines[3];
    AssignMac(record.Mac, r0);
    AssignIp(record.LIp, r0, 30);
    record.Port = WordFromRecord(r0, 38);
    AssignIp(record.Subnet, r1, 10);
    AssignIp(record.Gateway, r1, 18);
    AssignIp(record.Ip1, r1, 30);
    record.Port1 = WordFromRecord(r1, 38);
    AssignIp(record.Ip2, r2, 10);
    record.Port2 = WordFromRecord(r2, 18);
    AssignIp(record.Ip3, r2, 22);
    record.Port3 = WordFromRecord(r2, 30);
    AssignIp(record.Ip4, r3, 10);
    record.Port4 = WordFromRecord(r3, 18);
    if (version == TVersionField::Read) {
        AssignVer(record.Ver, r3, 38);
    }
    record.Flags = WordFromRecord(r1, 26);
    return true;
}

} // namespace qorvel

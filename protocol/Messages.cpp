/*
 * Builds the datagrams sent to modules and reads the ones they send back, as Intel HEX record
 * lines. Every four-record block goes through BuildBlockMessage, with sixteen data bytes and a
 * checksum per record, then the end record. A settings request takes its flags from the panel's
 * choices and sends no version, while a module's message takes both from its record. A reply is
 * read only when its first line carries the expected tag and it has at least four lines;
 * ApplyDeviceLines then fills a fresh record. MACs compare by their parsed bytes.
 */
#include "Messages.h"

#include "NumberRule.h"
#include "Records.h"

namespace qorvel {
namespace {

// The Intel HEX end-of-file record, closing every message.
constexpr std::string_view EndRecord = ":00000001FF\n";

// "1-3": the part before the "-", leaving the rest.
std::string_view NextVersionPart(std::string_view& rest) noexcept
{
    const auto dash = rest.find('-');
    const std::string_view part = rest.substr(0, dash);
    // Without a "-", rest becomes empty, which the number rule reads as 0.
    rest = dash == std::string_view::npos ? std::string_view{} : rest.substr(dash + 1);
    return part;
}

// The block under tag, laid out from the texts of a snapshot, then the end record: 188
// characters. The flags word and the version come apart from the snapshot, since a module's
// word may carry bits that no choice of the panel stands for, and only a module sends a version.
std::string BuildBlockMessage(std::string_view tag, const SettingsSnapshot& s, std::uint16_t flags,
                              std::uint16_t version)
{
    // WordToHex reads text, so a number passes through its decimal text: flags 0x8100 becomes
    // "33024" and comes out as "8100".
    const auto word = [](std::uint16_t value) { return WordToHex(std::to_string(value)); };
    std::string message;
    // Each record is 9 header characters, 32 data digits, 2 checksum digits and a line feed, 44 in
    // all; four of them and the 12-character end record make 188.
    message.reserve(188);
    message += AddChecksum(":10000000" + TextToHex(tag) + MacToHex(s.Mac) + IpToHex(s.LIp) +
                           WordToHex(s.Port));
    message += AddChecksum(":10001000" + IpToHex(s.Subnet) + IpToHex(s.Gateway) + word(flags) +
                           IpToHex(s.Ip1) + WordToHex(s.Port1));
    message += AddChecksum(":10002000" + IpToHex(s.Ip2) + WordToHex(s.Port2) + IpToHex(s.Ip3) +
                           WordToHex(s.Port3) + "00000000");
    message += AddChecksum(":10003000" + IpToHex(s.Ip4) + WordToHex(s.Port4) +
                           std::string(16, '0') + word(version));
    message.append(EndRecord);
    return message;
}

std::optional<TDItem> ReadTagged(std::span<const std::string_view> lines, std::string_view tag,
                                 TVersionField version)
{
    if (lines.size() < 4 || !HasTag(lines[0], tag)) {
        return std::nullopt;
    }
    // A default record, so Ver stays empty when the version is kept.
    std::optional<TDItem> item(std::in_place);
    ApplyDeviceLines(lines, *item, version);
    return item;
}

} // namespace

std::uint16_t SnapshotFlags(const SettingsSnapshot& snapshot) noexcept
{
    // A None choice sets no bit, so it goes out as Static or P2P.
    std::uint16_t flags = 0;
    if (snapshot.IpCM == TIpConfig::Dhcp) {
        flags |= FlagDhcp;
    }
    if (snapshot.OM == TOperationMode::M2P) {
        flags |= FlagM2P;
    }
    if (snapshot.Server) {
        flags |= FlagServer;
    }
    if (snapshot.O2) {
        flags |= FlagO2CommFail;
    }
    return flags;
}

SettingsSnapshot SnapshotFromItem(const TDItem& item)
{
    SettingsSnapshot s;
    s.Mac = item.Mac;
    s.LIp = item.LIp;
    s.Subnet = item.Subnet;
    s.Gateway = item.Gateway;
    // Ports become decimal text, which WordToHex reads back to the same word.
    s.Port = std::to_string(item.Port);
    s.Ip1 = item.Ip1;
    s.Port1 = std::to_string(item.Port1);
    s.Ip2 = item.Ip2;
    s.Port2 = std::to_string(item.Port2);
    s.Ip3 = item.Ip3;
    s.Port3 = std::to_string(item.Port3);
    s.Ip4 = item.Ip4;
    s.Port4 = std::to_string(item.Port4);
    s.IpCM = (item.Flags & FlagDhcp) != 0 ? TIpConfig::Dhcp : TIpConfig::Static;
    s.OM = (item.Flags & FlagM2P) != 0 ? TOperationMode::M2P : TOperationMode::P2P;
    s.Server = (item.Flags & FlagServer) != 0;
    s.O2 = (item.Flags & FlagO2CommFail) != 0;
    return s;
}

std::string BuildDiscoveryRequest()
{
    // The header, 8 tag digits and 24 zeros fill 16 bytes; with checksum and line feed the record
    // is 44 characters, 56 with the end record.
    std::string message = AddChecksum(":10000000" + TextToHex(TagCall) + std::string(24, '0'));
    message.append(EndRecord);
    return message;
}

std::string BuildSettingsRequest(const SettingsSnapshot& s)
{
    constexpr std::uint16_t NoVersion = 0;
    return BuildBlockMessage(TagSetd, s, SnapshotFlags(s), NoVersion);
}

std::string BuildModuleMessage(std::string_view tag, const TDItem& item)
{
    std::string_view minor = item.Ver;
    const std::string_view major = NextVersionPart(minor);
    // Each part keeps its low byte, major high: Ver "1-3" gives 0x0103, an empty Ver gives 0.
    const auto version =
        static_cast<std::uint16_t>(((ReadNumber(major) & 0xFF) << 8) | (ReadNumber(minor) & 0xFF));
    return BuildBlockMessage(tag, SnapshotFromItem(item), item.Flags, version);
}

std::optional<std::string> ReplyTag(std::span<const std::string_view> lines)
{
    // An empty list has no tag; otherwise RecordTag gives four characters even for a short or
    // damaged line.
    if (lines.empty()) {
        return std::nullopt;
    }
    return RecordTag(lines[0]);
}

std::optional<std::string> ReplyTag(const std::vector<std::string>& lines)
{
    return ReplyTag(LineViews(lines));
}

std::optional<TDItem> ReadAnnouncement(std::span<const std::string_view> lines)
{
    return ReadTagged(lines, TagQv27, TVersionField::Read);
}

std::optional<TDItem> ReadAnnouncement(const std::vector<std::string>& lines)
{
    return ReadAnnouncement(LineViews(lines));
}

std::optional<TDItem> ReadConfirmation(std::span<const std::string_view> lines)
{
    return ReadTagged(lines, TagStok, TVersionField::Keep);
}

std::optional<TDItem> ReadConfirmation(const std::vector<std::string>& lines)
{
    return ReadConfirmation(LineViews(lines));
}

std::optional<TDItem> ReadSettingsRequest(const std::vector<std::string>& lines)
{
    return ReadTagged(LineViews(lines), TagSetd, TVersionField::Keep);
}

std::optional<std::array<std::uint8_t, 6>> ParseMac(std::string_view mac) noexcept
{
    // Six pairs and five separators make exactly 17 characters.
    if (mac.size() != 17) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 6> bytes{};
    for (std::size_t k = 0; k < 6; ++k) {
        const int high = detail::HexValues[static_cast<unsigned char>(mac[3 * k])];
        const int low = detail::HexValues[static_cast<unsigned char>(mac[3 * k + 1])];
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // Separators may mix ":" and "-", as in "aa-bb:cc-dd:ee-ff"; the last pair needs none.
        if (k < 5 && mac[3 * k + 2] != ':' && mac[3 * k + 2] != '-') {
            return std::nullopt;
        }
        // "3F" gives 3*16+15 = 63.
        bytes[k] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

bool MacEquals(std::string_view a, std::string_view b) noexcept
{
    const auto left = ParseMac(a);
    const auto right = ParseMac(b);
    // When both parse, "aa:bb:cc:dd:ee:ff" equals "AA-BB-CC-DD-EE-FF"; when only one parses, the
    // result is false.
    if (left && right) {
        return *left == *right;
    }
    // A damaged MAC names no module but the one that sent exactly that text.
    return !left && !right && a == b;
}

} // namespace qorvel

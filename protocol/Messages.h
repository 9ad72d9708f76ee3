#pragma once

#include "TDItem.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qorvel {

inline constexpr std::string_view TagCall = "CALL";
inline constexpr std::string_view TagSetd = "SETD";
inline constexpr std::string_view TagQv27 = "QV27";
inline constexpr std::string_view TagStok = "STOK";

// The choices of the panel's two radio groups; None until something is shown or clicked.
enum class TIpConfig
{
    None,
    Static,
    Dhcp,
};

enum class TOperationMode
{
    None,
    P2P,
    M2P,
};

// What a settings request is built from: the MAC of the module it is for, and the panel's texts
// and choices as the user left them.
struct SettingsSnapshot
{
    std::string Mac;
    std::string LIp;
    std::string Subnet;
    std::string Gateway;
    std::string Port;
    std::string Ip1;
    std::string Port1;
    std::string Ip2;
    std::string Port2;
    std::string Ip3;
    std::string Port3;
    std::string Ip4;
    std::string Port4;
    TIpConfig IpCM = TIpConfig::None;
    TOperationMode OM = TOperationMode::None;
    bool Server = false;
    bool O2 = false;

    friend bool operator==(const SettingsSnapshot&, const SettingsSnapshot&) = default;
};

// The flags word that the snapshot's choices and check boxes stand for.
[[nodiscard]] std::uint16_t SnapshotFlags(const SettingsSnapshot& snapshot) noexcept;

// The snapshot that writes a record back exactly as it is.
[[nodiscard]] SettingsSnapshot SnapshotFromItem(const TDItem& item);

// "CALL": record 0 with the tag and zeros, then the end record. 56 characters.
[[nodiscard]] std::string BuildDiscoveryRequest();

// "SETD": records 0-3 of the snapshot, version bytes zero, then the end record. 188 characters.
[[nodiscard]] std::string BuildSettingsRequest(const SettingsSnapshot& snapshot);

// A module's side: the block of item under tag ("QV27", "STOK"), version bytes included, then the
// end record. The MAC digits keep their letter case.
[[nodiscard]] std::string BuildModuleMessage(std::string_view tag, const TDItem& item);

// The tag of a reply already split into lines; none when the datagram held no line at all.
[[nodiscard]] std::optional<std::string> ReplyTag(std::span<const std::string_view> lines);
[[nodiscard]] std::optional<std::string> ReplyTag(const std::vector<std::string>& lines);

// A module's configuration from a datagram already split into lines: its tag compared exactly, at
// least four lines; none for anything else, which the caller ignores.
// "QV27", with the version.
[[nodiscard]] std::optional<TDItem> ReadAnnouncement(std::span<const std::string_view> lines);
[[nodiscard]] std::optional<TDItem> ReadAnnouncement(const std::vector<std::string>& lines);
// "STOK": the version bytes are not read, Ver stays empty.
[[nodiscard]] std::optional<TDItem> ReadConfirmation(std::span<const std::string_view> lines);
[[nodiscard]] std::optional<TDItem> ReadConfirmation(const std::vector<std::string>& lines);
// "SETD", a module's side; the version bytes, zero in a request, are not read.
[[nodiscard]] std::optional<TDItem> ReadSettingsRequest(const std::vector<std::string>& lines);

// Two MAC texts name the same module when their six bytes are equal, whatever the letter case.
[[nodiscard]] bool MacEquals(std::string_view a, std::string_view b) noexcept;

// The six bytes of a MAC text of six pairs of hex digits joined by ":" or "-"; none otherwise.
[[nodiscard]] std::optional<std::array<std::uint8_t, 6>> ParseMac(std::string_view mac) noexcept;

} // namespace qorvel

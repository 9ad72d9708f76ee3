#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qorvel {

inline constexpr std::uint16_t DefaultTargetPort = 4501;
inline constexpr std::string_view DefaultTargetIp = "255.255.255.255";

// Where every request goes.
struct TTargetSettings
{
    std::string Ip{DefaultTargetIp};
    std::uint16_t Port = DefaultTargetPort;
    // A request to the limited broadcast address goes out of every adapter that can carry it,
    // not only the one the routing table picks.
    bool AllAdapters = true;
};

// Reads section "adm", keys "port", "Ip" and "AllAdapters", of an INI file; names are compared
// without regard to case. A missing file, section or key gives the default, and so does a port
// that is not a whole number from 1 to 65535. AllAdapters is off for 0, false, no or off.
[[nodiscard]] TTargetSettings ReadSettingsFile(const std::string& path);

// A port value: decimal, or hexadecimal after "0x", "0X" or "$"; none if it is anything else.
[[nodiscard]] std::optional<std::uint16_t> ParsePortValue(std::string_view text);

} // namespace qorvel

#pragma once

#include <cstdint>
#include <string>

namespace qorvel {

// Mode flags word, record 1 bytes 8-9. Every other bit is written as 0 and ignored on reading.
inline constexpr std::uint16_t FlagDhcp = 0x0100;
inline constexpr std::uint16_t FlagM2P = 0x0200;
inline constexpr std::uint16_t FlagO2CommFail = 0x0400;
inline constexpr std::uint16_t FlagServer = 0x8000;

// One module's configuration in display form: addresses as dotted text, numbers as words.
class TDItem
{
public:
    std::string Mac;
    std::string LIp;
    std::uint16_t Port = 0;
    std::string Subnet;
    std::string Gateway;
    std::uint16_t Flags = 0;
    std::string Ip1;
    std::uint16_t Port1 = 0;
    std::string Ip2;
    std::uint16_t Port2 = 0;
    std::string Ip3;
    std::uint16_t Port3 = 0;
    std::string Ip4;
    std::uint16_t Port4 = 0;
    std::string Ver;

    friend bool operator==(const TDItem&, const TDItem&) = default;
};

} // namespace qorvel

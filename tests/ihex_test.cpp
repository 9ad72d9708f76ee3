// An independent reader: objcopy must take every message we build as valid Intel HEX (checksums
// included), and the binary it yields must be exactly the block the record table gives.
#include "Messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qorvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The block built straight from the record table, byte by byte.
class BlockWriter
{
public:
    // Appends exactly four characters of tag with no terminator, so the tag must have at least
    // four characters.
    BlockWriter& Text(const char* tag)
    {
        for (int i = 0; i < 4; ++i) {
            Out.push_back(static_cast<std::uint8_t>(tag[i]));
        }
        return *this;
    }
    BlockWriter& Raw(std::initializer_list<int> bytes)
    {
        for (const int b : bytes) {
            Out.push_back(static_cast<std::uint8_t>(b));
        }
        return *this;
    }
    // High byte first: Word(4501) appends 0x11 and then 0x95.
    BlockWriter& Word(unsigned value) { return Raw({int(value >> 8) & 0xFF, int(value) & 0xFF}); }
    BlockWriter& Zeros(int count)
    {
        Out.insert(Out.end(), static_cast<std::size_t>(count), 0);
        return *this;
    }
    Bytes Out;
};

// Converts Intel HEX text to raw bytes with objcopy. If objcopy refuses, the test fails and the
// function returns whatever the output file held.
Bytes ObjcopyBinary(const std::string& hexText)
{
    const auto dir = std::filesystem::temp_directory_path();
    // The seed and the test name keep the file names of different tests apart.
    const auto stem = "qorvel-ihex-" +
                      std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const auto hexPath = dir / (stem + ".hex");
    const auto binPath = dir / (stem + ".bin");
    std::ofstream(hexPath, std::ios::binary) << hexText;
    // Paths are single-quoted for the shell, and 2>&1 sends objcopy's errors to standard output
    // with the rest of its output.
    const std::string command = std::string(QORVEL_OBJCOPY) + " -I ihex -O binary '" +
                                hexPath.string() + "' '" + binPath.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << "objcopy refused:\n" << hexText;
    std::ifstream in(binPath, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(hexPath);
    std::filesystem::remove(binPath);
    return bytes;
}

TEST(IntelHex, DiscoveryRequestIsSixteenBytes)
{
    // The discovery request is its tag followed by twelve zero bytes, sixteen in all.
    const Bytes expected = BlockWriter().Text("CALL").Zeros(12).Out;
    EXPECT_EQ(ObjcopyBinary(BuildDiscoveryRequest()), expected);
}

TEST(IntelHex, SettingsRequestsAreTheBlock)
{
    SettingsSnapshot s;
    s.Mac = "02:ab:CD:00:11:ff";
    s.LIp = "192.0.2.77";
    s.Port = "4501";
    s.Subnet = "255.255.255.0";
    s.Gateway = "192.0.2.1";
    s.Ip1 = "192.0.2.101";
    s.Port1 = "601";
    // Blanks around the digits, as the IP field shows them, are dropped, giving 1, 2, 3, 4.
    s.Ip2 = "  1.  2.  3.  4";
    // An empty port goes out as 0.
    s.Port2 = "";
    // Out-of-range groups keep only their low byte, so 300 becomes 44 and 256 becomes 0.
    s.Ip3 = "300.256.0.1";
    // 70000 keeps its low 16 bits, which is 4464.
    s.Port3 = "70000";
    // The bare mask goes out as four zero bytes.
    s.Ip4 = "   .   .   .   ";
    s.Port4 = "65535";
    s.IpCM = TIpConfig::Dhcp;
    s.OM = TOperationMode::M2P;
    s.Server = true;
    s.O2 = true;
    // The 64-byte block holds the tag, MAC, address and port, subnet, gateway and flags word. Four
    // address and port pairs follow, with four zero bytes before the fourth pair, then eight zero
    // bytes and the version.
    const Bytes expected = BlockWriter()
                               .Text("SETD")
                               .Raw({0x02, 0xAB, 0xCD, 0x00, 0x11, 0xFF})
                               .Raw({192, 0, 2, 77})
                               .Word(4501)
                               .Raw({255, 255, 255, 0})
                               .Raw({192, 0, 2, 1})
                               .Word(0x8700)
                               .Raw({192, 0, 2, 101})
                               .Word(601)
                               .Raw({1, 2, 3, 4})
                               .Word(0)
                               .Raw({44, 0, 0, 1})
                               .Word(70000 & 0xFFFF)
                               .Zeros(4)
                               .Raw({0, 0, 0, 0})
                               .Word(65535)
                               .Zeros(8)
                               .Zeros(2) // version: always zero in a request
                               .Out;
    ASSERT_EQ(expected.size(), 64u);
    EXPECT_EQ(ObjcopyBinary(BuildSettingsRequest(s)), expected);

    // An empty snapshot is still a valid message: zeros, and the MAC as missing digits.
    const Bytes empty = BlockWriter().Text("SETD").Zeros(60).Out;
    // All sixty bytes after the tag are zero, the MAC included.
    EXPECT_EQ(ObjcopyBinary(BuildSettingsRequest(SettingsSnapshot{})), empty);
}

TEST(IntelHex, ModuleMessagesAreTheBlock)
{
    TDItem item;
    item.Mac = "02:51:56:00:00:07";
    item.LIp = "192.0.2.17";
    item.Port = 4501;
    item.Subnet = "255.255.255.0";
    item.Gateway = "192.0.2.1";
    item.Flags = FlagDhcp;
    item.Ip1 = "192.0.2.101";
    item.Port1 = 601;
    item.Ip2 = "192.0.2.102";
    item.Port2 = 602;
    item.Ip3 = "192.0.2.103";
    item.Port3 = 603;
    item.Ip4 = "192.0.2.104";
    item.Port4 = 604;
    item.Ver = "1-3";
    // A module message has the request's layout, and the version text "1-3" becomes the bytes 1
    // and 3.
    const Bytes expected = BlockWriter()
                               .Text("QV27")
                               .Raw({0x02, 0x51, 0x56, 0, 0, 7})
                               .Raw({192, 0, 2, 17})
                               .Word(4501)
                               .Raw({255, 255, 255, 0})
                               .Raw({192, 0, 2, 1})
                               .Word(0x0100)
                               .Raw({192, 0, 2, 101})
                               .Word(601)
                               .Raw({192, 0, 2, 102})
                               .Word(602)
                               .Raw({192, 0, 2, 103})
                               .Word(603)
                               .Zeros(4)
                               .Raw({192, 0, 2, 104})
                               .Word(604)
                               .Zeros(8)
                               .Raw({1, 3})
                               .Out;
    EXPECT_EQ(ObjcopyBinary(BuildModuleMessage(TagQv27, item)), expected);
}

} // namespace
} // namespace qorvel

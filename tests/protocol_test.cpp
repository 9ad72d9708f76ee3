// The record lines and messages, checked against texts worked out by hand.
#include "Messages.h"
#include "NumberRule.h"
#include "Records.h"
#include "TDList.h"
#include "Validation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorvel {
namespace {

// Intel HEX style lines: ':' then length, address and type, the payload as hex digits and a
// two-digit checksum, ending with the end record; positions passed to the readers below count from
// 1, so the payload starts at position 10.
const std::vector<std::string> WorkedAnnouncement = {
    ":1000000051563237001A2B3C4D5EC0A80164119541",
    ":10001000FFFFFF00C0A801018200C0A80132025901",
    ":10002000C0A80133025AC0A80134025B00000000DE",
    ":10003000C0A80135025C00000000000000000103C0",
    ":00000001FF",
};

// The record the worked lines decode to; building a module message from it with the QV27 tag gives
// the same lines back.
TDItem WorkedItem()
{
    TDItem item;
    item.Mac = "00:1A:2B:3C:4D:5E";
    item.LIp = "192.168.1.100";
    item.Port = 4501;
    item.Subnet = "255.255.255.0";
    item.Gateway = "192.168.1.1";
    // In the second line these flags are the word 8200 after the gateway, so FlagServer | FlagM2P
    // is 0x8200.
    item.Flags = FlagServer | FlagM2P;
    item.Ip1 = "192.168.1.50";
    item.Port1 = 601;
    item.Ip2 = "192.168.1.51";
    item.Port2 = 602;
    item.Ip3 = "192.168.1.52";
    item.Port3 = 603;
    item.Ip4 = "192.168.1.53";
    item.Port4 = 604;
    // The version is the two bytes 01 and 03 near the end of the last data line, written as
    // decimal numbers joined by a dash.
    item.Ver = "1-3";
    return item;
}

TEST(Golden, DiscoveryRequestIsByteForByte)
{
    // One data line of 44 characters with its newline, plus the 12-character end record, gives the
    // 56 checked below.
    const std::string expected = ":1000000043414C4C000000000000000000000000D4\n:00000001FF\n";
    EXPECT_EQ(BuildDiscoveryRequest(), expected);
    EXPECT_EQ(BuildDiscoveryRequest().size(), 56u);
}

TEST(Golden, WorkedAnnouncementFillsEveryField)
{
    // An announcement needs at least four lines and the QV27 tag in the first record.
    const auto item = ReadAnnouncement(WorkedAnnouncement);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(*item, WorkedItem());
}

TEST(Golden, ConfirmationTagReadsWithoutVersion)
{
    std::vector<std::string> lines = WorkedAnnouncement;
    // Only the tag and checksum change, so the same payload fails as an announcement yet reads as
    // a confirmation.
    lines[0] = ":1000000053544F4B001A2B3C4D5EC0A80164119510"; // "STOK", checksum by hand
    EXPECT_FALSE(ReadAnnouncement(lines).has_value());
    const auto item = ReadConfirmation(lines);
    ASSERT_TRUE(item.has_value());
    TDItem expected = WorkedItem();
    // A confirmation leaves the version empty even though the last line still carries 01 and 03.
    expected.Ver.clear();
    EXPECT_EQ(*item, expected);

    // Over an existing record the version stays what it was.
    TDItem record;
    record.Ver = "7-9";
    // Keep skips only the version; the other fields are overwritten from the lines, as the MAC
    // check shows.
    ASSERT_TRUE(ApplyDeviceLines(lines, record, TVersionField::Keep));
    EXPECT_EQ(record.Ver, "7-9");
    EXPECT_EQ(record.Mac, "00:1A:2B:3C:4D:5E");
}

TEST(Golden, SettingsRequestFromWorkedRecord)
{
    // Same layout as the announcement with the SETD tag, except that the version bytes of the last
    // line are written as zero, which moves its checksum from C0 to C4.
    const std::string expected = ":1000000053455444001A2B3C4D5EC0A80164119521\n"
                                 ":10001000FFFFFF00C0A801018200C0A80132025901\n"
                                 ":10002000C0A80133025AC0A80134025B00000000DE\n"
                                 ":10003000C0A80135025C00000000000000000000C4\n"
                                 ":00000001FF\n";
    // The request is built from a snapshot of the record, so flag bits and version can differ from
    // what the record holds.
    const std::string request = BuildSettingsRequest(SnapshotFromItem(WorkedItem()));
    EXPECT_EQ(request, expected);
    // Four data lines of 44 characters and the 12-character end record.
    EXPECT_EQ(request.size(), 188u);
}

TEST(Golden, ModuleMessageRoundTrips)
{
    // The text equals the worked lines, each followed by a newline, the end record included.
    const std::string text = BuildModuleMessage(TagQv27, WorkedItem());
    std::string expected;
    for (const auto& line : WorkedAnnouncement) {
        expected += line + "\n";
    }
    EXPECT_EQ(text, expected);
}

TEST(Golden, ModuleMessageKeepsFlagBitsThePanelHasNoChoiceFor)
{
    TDItem item = WorkedItem();
    // All sixteen bits, including ones no snapshot choice can produce.
    item.Flags = 0xFFFF;
    const auto read = ReadAnnouncement(SplitLines(BuildModuleMessage(TagQv27, item)));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Flags, 0xFFFF);
    // A request from the same record writes the other bits as zero.
    const auto request = SplitLines(BuildSettingsRequest(SnapshotFromItem(item)));
    // Position 26 of the second line is the flag word; a snapshot keeps only the four bits it has
    // choices for, which together make 0x8700.
    EXPECT_EQ(WordFromRecord(request[1], 26), FlagDhcp | FlagM2P | FlagO2CommFail | FlagServer);
}

// An input text and the value ReadNumber must give for it.
struct NumberCase
{
    const char* Text;
    std::int64_t Value;
};

// Prints only the input text, so a failing case is named by it in the gtest output.
void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << '"' << c.Text << '"';
}

class NumberRule : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(NumberRule, Reads)
{
    EXPECT_EQ(ReadNumber(GetParam().Text), GetParam().Value) << '"' << GetParam().Text << '"';
}

// The cases pin the number rule as it stands. Only spaces are skipped before the digits, so a tab
// stops reading at once. Decimal reading stops at the first non-digit, so "1A" gives 1. A $, x, X
// or 0x starts hex digits, so "0x1194" gives 4500. Values beyond 16 bits are kept whole.
INSTANTIATE_TEST_SUITE_P(Cases, NumberRule,
                         ::testing::Values(NumberCase{"", 0},          //
                                           NumberCase{"   ", 0},       //
                                           NumberCase{"4501", 4501},   //
                                           NumberCase{"  12", 12},     //
                                           NumberCase{"12  ", 12},     //
                                           NumberCase{"1 2", 1},       //
                                           NumberCase{"+7", 7},        //
                                           NumberCase{"-7", -7},       //
                                           NumberCase{"-7 ", 7},       //
                                           NumberCase{"-", 0},         //
                                           NumberCase{"$1F", 31},      //
                                           NumberCase{"x1f", 31},      //
                                           NumberCase{"X10", 16},      //
                                           NumberCase{"0x1194", 4500}, //
                                           NumberCase{"0X1g", 1},      //
                                           NumberCase{"0x", 0},        //
                                           NumberCase{"0", 0},         //
                                           NumberCase{"007", 7},       //
                                           NumberCase{"1A", 1},        //
                                           NumberCase{"70000", 70000}, //
                                           NumberCase{" -$10", -16},   //
                                           NumberCase{"\t5", 0}));

// Got is computed when the suite is instantiated, not when the case runs.
struct FieldCase
{
    const char* What;
    std::string Got;
    const char* Expected;
};

void PrintTo(const FieldCase& c, std::ostream* os)
{
    *os << c.What;
}

class Fields : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P(Fields, Convert)
{
    EXPECT_EQ(GetParam().Got, GetParam().Expected) << GetParam().What;
}

// IpToHex ignores blanks around group digits, treats blank or missing groups as zero and keeps the
// low byte of each group, so 300 becomes 2C (300 - 256 = 44). WordToHex keeps the low 16 bits, so
// 70000 gives 1170 (70000 - 65536 = 4464) and -1 gives FFFF. MacToHex keeps letter case and pads a
// short MAC with zero bytes. substr(41) skips the ':' and 40 digits, leaving the checksum and its
// newline, which are the same for either digit case.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, Fields,
    ::testing::Values(
        FieldCase{"blanks after digits", IpToHex("192.168.1  .10 "), "C0A8010A"},
        FieldCase{"blanks before digits", IpToHex("192.168.  1. 10"), "C0A8010A"},
        FieldCase{"all blank", IpToHex("   .   .   .   "), "00000000"},
        FieldCase{"empty", IpToHex(""), "00000000"},
        FieldCase{"group of 300", IpToHex("300.1.2.3"), "2C010203"},
        FieldCase{"three groups", IpToHex("1.2.3"), "01020300"},
        FieldCase{"port 4501", WordToHex("4501"), "1195"},
        FieldCase{"port 70000", WordToHex("70000"), "1170"},
        FieldCase{"empty port", WordToHex(""), "0000"},
        FieldCase{"port -1", WordToHex("-1"), "FFFF"},
        FieldCase{"MAC upper", MacToHex("00:1A:2B:3C:4D:5E"), "001A2B3C4D5E"},
        FieldCase{"MAC lower kept", MacToHex("00:1a:2b:3c:4d:5e"), "001a2b3c4d5e"},
        FieldCase{"MAC short", MacToHex("00:1A"), "001A00000000"},
        FieldCase{"text", TextToHex("CALL"), "43414C4C"},
        FieldCase{"text SETD", TextToHex("SETD"), "53455444"},
        FieldCase{"checksum lower = upper",
                  AddChecksum(":1000000053455444001a2b3c4d5eC0A801641195").substr(41), "21\n"},
        FieldCase{"checksum upper",
                  AddChecksum(":1000000053455444001A2B3C4D5EC0A801641195").substr(41), "21\n"},
        FieldCase{"end record checksum", AddChecksum(":00000001"), ":00000001FF\n"},
        FieldCase{"lower-case MAC listed as sent",
                  MacFromRecord(":1000000051563237001a2b3c4d5eC0A80164119541"),
                  "00:1a:2b:3c:4d:5e"},
        FieldCase{"short line MAC", MacFromRecord(":1000000051563237001A2"), "00:1A:20:00:00:00"},
        FieldCase{"ip past the end", IpFromRecord(":10000000", 10), "0.0.0.0"},
        FieldCase{"damaged pair", IpFromRecord(":10000000G1F0", 10), "0.240.0.0"},
        FieldCase{"half pair at end", IpFromRecord(":10000000A", 10), "10.0.0.0"},
        FieldCase{"longest address", IpFromRecord(":10000000FFFFFFFF", 10), "255.255.255.255"},
        FieldCase{"one digit each", IpFromRecord(":1000000001020304", 10), "1.2.3.4"},
        FieldCase{"longest version", VerFromRecord(":10000000FFFF", 10), "255-255"},
        FieldCase{"version", VerFromRecord(":10003000C0A80135025C00000000000000000103C0", 38),
                  "1-3"},
        FieldCase{"tag", RecordTag(WorkedAnnouncement[0]), "QV27"}));

TEST(Tags, LowerCaseConfirmationIsNotOne)
{
    // "stok" in record 0: 73 74 6F 6B.
    std::vector<std::string> lines = WorkedAnnouncement;
    // AddChecksum appends a newline; pop_back removes it so the line looks like one produced by
    // splitting.
    lines[0] = AddChecksum(":1000000073746F6B001A2B3C4D5EC0A801641195");
    lines[0].pop_back();
    // ReplyTag returns the tag text as sent, while ReadConfirmation accepts only STOK exactly.
    EXPECT_EQ(*ReplyTag(lines), "stok");
    EXPECT_FALSE(ReadConfirmation(lines).has_value());
}

TEST(Tags, HexDigitCaseDoesNotMatter)
{
    std::vector<std::string> lines = WorkedAnnouncement;
    // Lower-case digits keep the byte values, so checksum 41 still holds, and the MAC is listed in
    // the case it was sent in.
    lines[0] = ":1000000051563237001a2b3c4d5ec0a80164119541";
    const auto item = ReadAnnouncement(lines);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->Mac, "00:1a:2b:3c:4d:5e");
    EXPECT_EQ(item->LIp, "192.168.1.100");
}

TEST(Reader, FewerThanFourLinesIsNoConfiguration)
{
    // For zero to three lines, each count is rejected, and ApplyDeviceLines returns false and
    // leaves the record as it was.
    for (std::size_t count = 0; count < 4; ++count) {
        const std::vector<std::string> lines(WorkedAnnouncement.begin(),
                                             WorkedAnnouncement.begin() + count);
        EXPECT_FALSE(ReadAnnouncement(lines).has_value()) << count << " lines";
        TDItem untouched = WorkedItem();
        EXPECT_FALSE(ApplyDeviceLines(lines, untouched, TVersionField::Read));
        EXPECT_EQ(untouched, WorkedItem());
    }
    // The overload for owned strings and the one for views both give no tag for empty input.
    EXPECT_FALSE(ReplyTag(std::vector<std::string>{}).has_value());
    EXPECT_FALSE(ReplyTag(std::span<const std::string_view>{}).has_value());
}

TEST(Reader, SplitsAtEveryKindOfLineBreak)
{
    struct Case
    {
        std::string Text;
        std::vector<std::string> Lines;
    };
    // CR, LF and CRLF each end one line. A break at the very end adds no empty line, two breaks in
    // a row give an empty line, and a NUL is an ordinary character.
    const std::vector<Case> cases = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n\r\nb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
    };
    // Stale entries make sure each split replaces the vector's contents rather than appending to
    // them.
    std::vector<std::string> reused = {"stale", "stale", "stale", "stale", "stale"};
    for (const auto& c : cases) {
        SplitLines(c.Text, reused);
        EXPECT_EQ(reused, c.Lines) << '"' << c.Text << '"';
        EXPECT_EQ(SplitLines(c.Text), c.Lines);
    }
}

TEST(Reader, ByteAtIsTheNumberRuleForEveryPair)
{
    // ByteAt reads two hex digits without the rule; every other pair goes through it.
    for (int high = 0; high < 256; ++high) {
        for (int low = 0; low < 256; ++low) {
            const char pair[2] = {static_cast<char>(high), static_cast<char>(low)};
            const std::string ruled = std::string("$") + pair[0] + pair[1];
            // Every pair of characters, digits or not, must give the low byte of the number rule
            // applied to "$" and the pair.
            ASSERT_EQ(ByteAt(std::string_view(pair, 2), 1), ReadNumber(ruled) & 0xFF)
                << high << " " << low;
        }
        // A lone last character, the half-pair case, reads like a one-digit hex number.
        const char single = static_cast<char>(high);
        ASSERT_EQ(ByteAt(std::string_view(&single, 1), 1),
                  ReadNumber(std::string("$") + single) & 0xFF);
    }
}

TEST(Reader, EveryByteValueInEveryAddressPosition)
{
    for (int value = 0; value < 256; ++value) {
        for (int position = 0; position < 4; ++position) {
            std::string hex = "00000000";
            // TextToHex of one character gives its two hex digits, which go into one address byte
            // while the other three stay 00.
            const std::string byte = TextToHex(std::string(1, static_cast<char>(value)));
            hex.replace(static_cast<std::size_t>(2 * position), 2, byte);
            std::string expected;
            for (int k = 0; k < 4; ++k) {
                expected += (k > 0 ? "." : "") + std::to_string(k == position ? value : 0);
            }
            ASSERT_EQ(IpFromRecord(":10000000" + hex, 10), expected);
        }
        // A first version byte of any value followed by FF must read as that value, then 255.
        const std::string version = TextToHex(std::string(1, static_cast<char>(value))) + "FF";
        ASSERT_EQ(VerFromRecord(":10000000" + version, 10), std::to_string(value) + "-255");
    }
}

TEST(Reader, NulBytesAreNoDigits)
{
    std::string line = WorkedAnnouncement[0];
    // Reading from position 30 starts at index 29, the C of C0; with a NUL after it, the pair
    // reads as the single digit C, which is 12.
    line[30] = '\0'; // second digit of the first octet
    EXPECT_EQ(IpFromRecord(line, 30), "12.168.1.100");
    // Two NULs hold no digits and read as zero.
    EXPECT_EQ(ByteAt(std::string_view("\0\0", 2), 1), 0);
}

TEST(Snapshot, FlagsFromChoices)
{
    struct Case
    {
        TIpConfig IpCM;
        TOperationMode OM;
        bool Server;
        bool O2;
        std::uint16_t Flags;
    };
    // Each choice sets its own bit: DHCP, M2P, Server and O2 each add one flag, while Static, P2P
    // and None add none.
    const std::vector<Case> cases = {
        {TIpConfig::None, TOperationMode::None, false, false, 0},
        {TIpConfig::Static, TOperationMode::P2P, false, false, 0},
        {TIpConfig::Dhcp, TOperationMode::P2P, false, false, FlagDhcp},
        {TIpConfig::Static, TOperationMode::M2P, false, false, FlagM2P},
        {TIpConfig::None, TOperationMode::None, true, false, FlagServer},
        {TIpConfig::None, TOperationMode::None, false, true, FlagO2CommFail},
        {TIpConfig::Dhcp, TOperationMode::M2P, true, true, 0x8700},
    };
    for (const auto& c : cases) {
        SettingsSnapshot s;
        s.IpCM = c.IpCM;
        s.OM = c.OM;
        s.Server = c.Server;
        s.O2 = c.O2;
        EXPECT_EQ(SnapshotFlags(s), c.Flags);
    }
}

TEST(Mac, ComparedByValue)
{
    // MACs compare by their six byte values, so letter case and a ':' or '-' separator don't
    // matter, but the groups must be separated.
    EXPECT_TRUE(MacEquals("00:1A:2B:3C:4D:5E", "00:1a:2b:3c:4d:5e"));
    EXPECT_TRUE(MacEquals("00-1A-2B-3C-4D-5E", "00:1a:2b:3c:4d:5e"));
    EXPECT_FALSE(MacEquals("00:1A:2B:3C:4D:5E", "00:1A:2B:3C:4D:5F"));
    EXPECT_FALSE(MacEquals("00:1A:2B:3C:4D:5E", "001A2B3C4D5E"));
    // A MAC that doesn't parse is equal only to the identical text.
    EXPECT_TRUE(MacEquals("0G:1A:2B:3C:4D:5E", "0G:1A:2B:3C:4D:5E"));
    EXPECT_FALSE(MacEquals("0G:1A:2B:3C:4D:5E", "00:1A:2B:3C:4D:5E"));
    EXPECT_FALSE(ParseMac("00:1A:2B:3C:4D").has_value());
}

TEST(List, OwnsRecordsInArrivalOrder)
{
    auto list = std::make_unique<TDList>();
    EXPECT_EQ(list->Count(), 0u);
    for (const char* mac : {"02:00:00:00:00:01", "02:00:00:00:00:01", "02:00:00:00:00:02"}) {
        auto item = std::make_unique<TDItem>();
        item->Mac = mac;
        // Append takes ownership of each record and keeps them in arrival order.
        list->Append(std::move(item));
    }
    ASSERT_EQ(list->Count(), 3u);
    EXPECT_EQ(list->Item(0).Mac, list->Item(1).Mac); // no duplicate check
    EXPECT_EQ(list->Item(2).Mac, "02:00:00:00:00:02");
    // Item checks its index and throws out_of_range past the end.
    EXPECT_THROW((void)list->Item(3), std::out_of_range);
    // FreeDevices destroys the list and resets the pointer, so the second call sees null and does
    // nothing.
    FreeDevices(list);
    EXPECT_EQ(list, nullptr);
    FreeDevices(list); // nothing to free
}

TEST(Item, NewOneIsEmptyAndZero)
{
    const TDItem item;
    EXPECT_TRUE(item.Mac.empty() && item.LIp.empty() && item.Ver.empty());
    EXPECT_EQ(item.Port | item.Flags | item.Port1 | item.Port4, 0);
}

TEST(Validation, WhatARequestCanCarry)
{
    struct Case
    {
        const char* Text;
        TFieldCheck Address;
        TFieldCheck Port;
    };
    using C = TFieldCheck;
    // An address must be exactly four dot-separated groups of digits, with blanks allowed around
    // each group. A group of only blanks makes it Incomplete, and a group above 255 or of four
    // digits makes it OutOfRange. A port may be blank or 0 to 65535 with blanks around it. Larger
    // values, however many digits, are OutOfRange, and a sign or letters make it Malformed.
    const std::vector<Case> cases = {
        {"192.168.1.10", C::Ok, C::Malformed},
        {"192.168.1  .10 ", C::Ok, C::Malformed},
        {"  0.  0.  0.  0", C::Ok, C::Malformed},
        {"255.255.255.255", C::Ok, C::Malformed},
        {"192.168.   .10 ", C::Incomplete, C::Malformed},
        {"   .   .   .   ", C::Incomplete, C::Malformed},
        {"300.1.2.3", C::OutOfRange, C::Malformed},
        {"1.2.3.256", C::OutOfRange, C::Malformed},
        {"1.2.3.0255", C::OutOfRange, C::Malformed},
        {"1.2.3", C::Malformed, C::Malformed},
        {"1.2.3.4.5", C::Malformed, C::Malformed},
        {"1.2.x.4", C::Malformed, C::Malformed},
        {"1.2. 3 4.5", C::Malformed, C::Malformed},
        {"", C::Malformed, C::Ok},
        {"4501", C::Malformed, C::Ok},
        {" 601 ", C::Malformed, C::Ok},
        {"65535", C::Malformed, C::Ok},
        {"65536", C::Malformed, C::OutOfRange},
        {"70000", C::Malformed, C::OutOfRange},
        {"99999999999999999999", C::Malformed, C::OutOfRange},
        {"12ab", C::Malformed, C::Malformed},
        {"-1", C::Malformed, C::Malformed},
    };
    for (const auto& c : cases) {
        // Every text is checked both as an address and as a port, so each case also shows what the
        // other check rejects.
        EXPECT_EQ(CheckAddressText(c.Text), c.Address) << '"' << c.Text << '"';
        EXPECT_EQ(CheckPortText(c.Text), c.Port) << '"' << c.Text << '"';
    }
}

} // namespace
} // namespace qorvel

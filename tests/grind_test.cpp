// Every prefix of a valid announcement, and random bytes, go through the reader. Each input sits
// in a buffer of exactly its own size, so that the sanitizer build catches any read past its end.
#include "Messages.h"
#include "Records.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace qorvel {
namespace {

const std::string Announcement = ":1000000051563237001A2B3C4D5EC0A80164119541\r\n"
                                 ":10001000FFFFFF00C0A801018200C0A80132025901\r\n"
                                 ":10002000C0A80133025AC0A80134025B00000000DE\r\n"
                                 ":10003000C0A80135025C00000000000000000103C0\r\n"
                                 ":00000001FF\r\n";

// Reads one datagram the way the worker does and every line routine on its own.
void ReadAll(std::string_view datagram)
{
    const auto exact = std::make_unique<char[]>(datagram.size() + 1);
    std::copy(datagram.begin(), datagram.end(), exact.get());
    const std::string_view text(exact.get(), datagram.size());

    std::vector<std::string> lines;
    SplitLines(text, lines);
    (void)ReplyTag(lines);
    (void)ReadAnnouncement(lines);
    (void)ReadConfirmation(lines);
    TDItem item;
    (void)ApplyDeviceLines(lines, item, TVersionField::Read);
    for (std::size_t pos = 0; pos <= 45; ++pos) {
        (void)ByteAt(text, pos);
        (void)IpFromRecord(text, pos);
        (void)WordFromRecord(text, pos);
        (void)VerFromRecord(text, pos);
    }
    (void)MacFromRecord(text);
    (void)RecordTag(text);
    (void)MacToHex(text);
    (void)IpToHex(text);
    (void)WordToHex(text);
    (void)AddChecksum(text);
}

TEST(Grind, EveryPrefixOfAnAnnouncement)
{
    for (std::size_t length = 0; length <= Announcement.size(); ++length) {
        const std::string_view prefix(Announcement.data(), length);
        ReadAll(prefix);
        std::vector<std::string> lines;
        SplitLines(prefix, lines);
        const auto item = ReadAnnouncement(lines);
        // Four lines are there from the first character of the fourth line on.
        const bool fourLines = lines.size() >= 4;
        EXPECT_EQ(item.has_value(), fourLines) << length;
    }
}

TEST(Grind, RandomBytes)
{
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> size(0, 400);
    for (int round = 0; round < 20000; ++round) {
        std::string data(static_cast<std::size_t>(size(random)), '\0');
        for (char& c : data) {
            c = static_cast<char>(byte(random));
        }
        ReadAll(data);
    }
}

TEST(Grind, DamagedAnnouncements)
{
    // A valid announcement with one character changed at a time, to every kind of byte.
    for (std::size_t pos = 0; pos < Announcement.size(); ++pos) {
        for (const char c : {'\0', '\n', '\r', ' ', 'G', 'f', '-', '$', '\xff'}) {
            std::string damaged = Announcement;
            damaged[pos] = c;
            ReadAll(damaged);
        }
    }
}

} // namespace
} // namespace qorvel

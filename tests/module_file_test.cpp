// The module file and the CSV export: what is written, and what reading refuses.
#include "ModuleFile.h"
#include "TSimulator.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qorvel {
namespace {

TDItem Sample()
{
    // The first simulated module with the second argument false; the key order, JSON text and CSV
    // row of exactly this record are spelled out in the tests below.
    return TSimulator::MakeModule(0, false);
}

// The sample's file with one key's value replaced by raw JSON text, or the key left out.
std::string SampleWith(const std::string& key, const std::optional<std::string>& rawValue)
{
    // The JSON is edited as text, not rebuilt as an object, so that tests can inject duplicate
    // keys, odd escapes and wrong value types that a JSON library would not write.
    std::string json = RecordJson(Sample());
    // The closing quote and colon make "Port" match only the key Port, not Port1 to Port4, which
    // come later in the record.
    const std::string quoted = "\"" + key + "\":";
    const auto at = json.find(quoted);
    EXPECT_NE(at, std::string::npos) << key;
    // For a number the value ends at the next comma or brace.
    auto end = json.find_first_of(",}", at + quoted.size());
    // A text value may itself hold commas, so it runs to its closing quote instead; end then
    // points just past that quote.
    if (json[at + quoted.size()] == '"') {
        end = json.find('"', at + quoted.size() + 1) + 1;
    }
    // The replacement takes the value's place and keeps the following comma, so callers can append
    // extra keys, e.g. "\"1-3\",\"Colour\":\"red\"" after Ver.
    if (rawValue) {
        json.replace(at + quoted.size(), end - at - quoted.size(), *rawValue);
    } else {
        // The key, its value and the comma between it and its neighbour.
        if (json[end] == ',') {
            json.erase(at, end - at + 1);
        } else {
            // For the last key, Ver, end sits on the closing brace, so the comma before the key is
            // erased instead, which keeps the object valid.
            json.erase(at - 1, end - at + 1);
        }
    }
    return json;
}

TEST(ModuleFile, JsonHasEveryKeyInRecordOrder)
{
    // Flags 33280 is 0x8200; the sample's Ver "1-3" is text, not a number.
    EXPECT_EQ(RecordJson(Sample()),
              R"({"Mac":"02:AB:CD:00:00:01","LIp":"192.0.2.10","Port":4501,)"
              R"("Subnet":"255.255.255.0","Gateway":"192.0.2.1","Flags":33280,)"
              R"("Ip1":"192.0.2.101","Port1":601,"Ip2":"192.0.2.152","Port2":602,)"
              R"("Ip3":"192.0.2.153","Port3":603,"Ip4":"192.0.2.154","Port4":604,"Ver":"1-3"})");
    EXPECT_EQ(ModuleFileKeys().front(), "Mac");
    EXPECT_EQ(ModuleFileKeys().back(), "Ver");
    EXPECT_EQ(ModuleFileKeys().size(), 15u);
}

TEST(ModuleFile, ReadsBackWhatItWrites)
{
    // Three modules, with the second argument true only for i == 1, so both settings make the
    // round trip.
    for (int i = 0; i < 3; ++i) {
        const TDItem item = TSimulator::MakeModule(i, i == 1);
        const TRecordRead read = ReadRecordJson(RecordJson(item));
        ASSERT_TRUE(read.Record) << read.Problem;
        EXPECT_EQ(*read.Record, item);
    }
}

TEST(ModuleFile, OddBytesOfAMacAreEscapedAndComeBack)
{
    TDItem item = Sample();
    // The explicit length 17 keeps the embedded NUL byte. The value also holds ESC, a quote, a
    // backslash, a comma, DEL and two bytes at or above 0x80.
    item.Mac = std::string("0\x00:\x1B[:\"\\:\xE9\x9B:\x7F,:=1", 17);
    const std::string json = RecordJson(item);
    for (const char c : json) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << "byte " << int(byte) << " in " << json;
    }
    EXPECT_NE(json.find(R"("Mac":"0\u0000:\u001B[:\"\\:\u00E9\u009B:\u007F,:=1")"),
              std::string::npos)
        << json;
    // Any JSON reader sees the same characters.
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    EXPECT_EQ(object["Mac"].toString().toLatin1().toStdString(), item.Mac);
    const TRecordRead read = ReadRecordJson(json);
    ASSERT_TRUE(read.Record) << read.Problem;
    EXPECT_EQ(read.Record->Mac, item.Mac);
}

TEST(ModuleFile, OnlyTheKnownFlagBitsAreWritten)
{
    TDItem item = Sample();
    // 0x0001 and 0x4000 are bits the writer drops, so the output still reads 33280, in the JSON
    // and in the CSV alike.
    item.Flags = FlagServer | FlagM2P | 0x0001 | 0x4000;
    EXPECT_NE(RecordJson(item).find("\"Flags\":33280,"), std::string::npos);
    EXPECT_NE(RecordCsv(item).find(",33280,"), std::string::npos);
    const TRecordRead read = ReadRecordJson(RecordJson(item));
    ASSERT_TRUE(read.Record) << read.Problem;
    EXPECT_EQ(read.Record->Flags, FlagServer | FlagM2P);
}

TEST(ModuleFile, MacAndVersionMayBeLeftOut)
{
    const TRecordRead read = ReadRecordJson(SampleWith("Ver", std::nullopt));
    ASSERT_TRUE(read.Record) << read.Problem;
    const TRecordRead bare = ReadRecordJson(SampleWith("Mac", std::nullopt));
    ASSERT_TRUE(bare.Record) << bare.Problem;
    // A missing Mac reads as an empty text, and the other keys are still read.
    EXPECT_TRUE(bare.Record->Mac.empty());
    EXPECT_EQ(bare.Record->LIp, "192.0.2.10");
}

TEST(ModuleFile, AddressesComeBackPlainAndTheByteOrderMarkIsSkipped)
{
    // The leading bytes are a UTF-8 byte order mark and the file ends with CRLF; neither is
    // refused. Groups with leading zeros are accepted and come back without them.
    const TRecordRead read =
        ReadRecordJson("\xEF\xBB\xBF" + SampleWith("LIp", "\"192.000.002.010\"") + "\r\n");
    ASSERT_TRUE(read.Record) << read.Problem;
    EXPECT_EQ(read.Record->LIp, "192.0.2.10");
}

struct TRefusal
{
    const char* Name;
    std::string Json;
    // Compared only as a prefix, so a case can leave out the variable tail of a message, e.g. the
    // parser's detail after "it is not JSON: ".
    const char* Problem; // the start of what the reader says
};

// Lets gtest print a failing case by its name rather than as the raw bytes of its JSON.
void PrintTo(const TRefusal& c, std::ostream* os)
{
    *os << c.Name;
}

class Refused : public ::testing::TestWithParam<TRefusal>
{
};

TEST_P(Refused, NamesTheKey)
{
    const TRecordRead read = ReadRecordJson(GetParam().Json);
    EXPECT_FALSE(read.Record);
    EXPECT_EQ(read.Problem.substr(0, std::string(GetParam().Problem).size()), GetParam().Problem)
        << read.Problem;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refused,
    ::testing::Values(
        TRefusal{"Empty", " \n", "it is empty"}, TRefusal{"NotJson", "Mac=1", "it is not JSON: "},
        TRefusal{"TwoObjects", RecordJson(Sample()) + "\n" + RecordJson(Sample()),
                 "it is not JSON: garbage at the end of the document at line 2, column 1"},
        TRefusal{"Array", "[" + RecordJson(Sample()) + "]", "it holds an array"},
        TRefusal{"UnknownKey", SampleWith("Ver", "\"1-3\",\"Colour\":\"red\""), "Colour: unknown"},
        TRefusal{"KeyInOtherCase", SampleWith("LIp", "\"192.0.2.10\",\"lip\":\"1.2.3.4\""),
                 "lip: unknown"},
        TRefusal{"ControlInKey", SampleWith("Ver", "\"1-3\",\"\\u001b[2J\":1"),
                 "\\x1B[2J: unknown"},
        TRefusal{"KeyTwice", SampleWith("Port1", "601,\"Port1\":4601"), "Port1: given twice"},
        TRefusal{"KeyTwiceSpelledApart", SampleWith("Port1", "601,\"Port\\u0031\":4601"),
                 "a key: given twice"},
        TRefusal{"MissingPort", SampleWith("Port3", std::nullopt), "Port3: missing"},
        TRefusal{"MissingFlags", SampleWith("Flags", std::nullopt), "Flags: missing"},
        TRefusal{"AddressAsNumber", SampleWith("Gateway", "3221225985"),
                 "Gateway: must be a text like \"192.0.2.77\", not a number"},
        TRefusal{"AddressAbove255", SampleWith("Ip2", "\"192.0.2.256\""),
                 "Ip2: \"192.0.2.256\" is not an address"},
        TRefusal{"ThreeGroups", SampleWith("Subnet", "\"255.255.0\""),
                 "Subnet: \"255.255.0\" is not an address"},
        TRefusal{"BlankInAddress", SampleWith("Ip1", "\"192.0.2. 1\""),
                 "Ip1: \"192.0.2. 1\" is not an address"},
        TRefusal{"EmptyAddress", SampleWith("Ip4", "\"\""), "Ip4: \"\" is not an address"},
        TRefusal{"PortAsText", SampleWith("Port", "\"4501\""),
                 "Port: must be a number from 0 to 65535, not a text"},
        TRefusal{"PortNull", SampleWith("Port1", "null"), "Port1: must be a number"},
        TRefusal{"PortTrue", SampleWith("Port1", "true"), "Port1: must be a number"},
        TRefusal{"PortAbove65535", SampleWith("Port2", "65536"), "Port2: \"65536\" is not a port"},
        TRefusal{"NegativePort", SampleWith("Port4", "-1"), "Port4: \"-1\" is not a port"},
        TRefusal{"FractionalPort", SampleWith("Port", "4501.5"), "Port: \"4501.5\" is not a port"},
        TRefusal{"HugePort", SampleWith("Port", "1e300"), "Port: \"1e+300\" is not a port"},
        TRefusal{"UnknownFlagBit", SampleWith("Flags", "33281"), "Flags: bits 0x0001 mean"},
        TRefusal{"FlagsAbove65535", SampleWith("Flags", "65536"),
                 "Flags: 65536 is not a flags word"},
        TRefusal{"FlagsAsText", SampleWith("Flags", "\"256\""), "Flags: must be a number"},
        TRefusal{"MacAsNumber", SampleWith("Mac", "1"), "Mac: must be a text, not a number"},
        TRefusal{"VersionAsArray", SampleWith("Ver", "[1,3]"),
                 "Ver: must be a text, not an array"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ModuleFile, FilesThatCannotBeRead)
{
    QTemporaryDir dir;
    // The text after "it cannot be read: " is the system's error message for the missing file.
    EXPECT_EQ(ReadModuleFile(dir.filePath("none.json")).Problem,
              "it cannot be read: No such file or directory");
    // A directory path also fails to be read.
    EXPECT_TRUE(ReadModuleFile(dir.path()).Problem.starts_with("it cannot be read: "));
    QFile big(dir.filePath("big.json"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over 64 KiB, all blanks. If the size were not checked first, such a file would be
    // refused as empty instead.
    big.write(QByteArray(64 * 1024 + 1, ' '));
    big.close();
    EXPECT_TRUE(ReadModuleFile(big.fileName()).Problem.starts_with("it is larger than 64 KiB"));
    QFile good(dir.filePath("good.json"));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    // The file also ends with a newline, which the reader accepts.
    good.write(QByteArray::fromStdString(RecordJson(Sample()) + "\n"));
    good.close();
    const TRecordRead read = ReadModuleFile(good.fileName());
    ASSERT_TRUE(read.Record) << read.Problem;
    EXPECT_EQ(*read.Record, Sample());
}

struct TCsvCase
{
    const char* Name;
    std::string Text;
    const char* Field;
};

void PrintTo(const TCsvCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CsvFieldOf : public ::testing::TestWithParam<TCsvCase>
{
};

TEST_P(CsvFieldOf, IsQuotedAsRfc4180Says)
{
    // CsvField takes one field's text and returns how it appears in a CSV line.
    EXPECT_EQ(CsvField(GetParam().Text), GetParam().Field);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CsvFieldOf,
    ::testing::Values(
        TCsvCase{"Plain", "02:AB:CD:00:00:01", "02:AB:CD:00:00:01"}, TCsvCase{"Empty", "", ""},
        TCsvCase{"Comma", "02:AB:CD:00:,0:01", "\"02:AB:CD:00:,0:01\""},
        TCsvCase{"Quote", "02:AB:\"D:00:00:01", "\"02:AB:\"\"D:00:00:01\""},
        TCsvCase{"Crlf", "a\r\nb", "a\\x0D\\x0Ab"},
        TCsvCase{"Controls", std::string("\x00\x1B\x7F\xE9", 4), "\\x00\\x1B\\x7F\\xE9"},
        TCsvCase{"Backslash", "a\\x41", "a\\x5Cx41"}, TCsvCase{"Formula", "=1+2", "'=1+2"},
        TCsvCase{"Plus", "+A:AB", "'+A:AB"}, TCsvCase{"Minus", "-A:AB", "'-A:AB"},
        TCsvCase{"At", "@SUM(A1)", "'@SUM(A1)"}, TCsvCase{"TabFirst", "\t=1", "\\x09=1"},
        TCsvCase{"FormulaWithComma", "=A,1", "\"'=A,1\""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ModuleFile, CsvHasTheJsonKeysAsColumnsAndCrlfLines)
{
    TDItem odd = TSimulator::MakeModule(1, false);
    // A quote and a comma in the Mac force that field to be quoted, with the quote doubled.
    odd.Mac = "02:AB:CD:00:\",:02";
    const std::string csv = RecordsCsv({Sample(), odd});
    EXPECT_EQ(csv,
              "Mac,LIp,Port,Subnet,Gateway,Flags,Ip1,Port1,Ip2,Port2,Ip3,Port3,Ip4,Port4,Ver\r\n"
              "02:AB:CD:00:00:01,192.0.2.10,4501,255.255.255.0,192.0.2.1,33280,192.0.2.101,"
              "601,192.0.2.152,602,192.0.2.153,603,192.0.2.154,604,1-3\r\n"
              "\"02:AB:CD:00:\"\",:02\",192.0.2.11,4501,255.255.255.0,192.0.2.1,256,"
              "192.0.2.102,601,192.0.2.152,602,192.0.2.153,603,192.0.2.154,604,1-4\r\n");
    // An empty list yields just the header line.
    EXPECT_EQ(RecordsCsv({}), RecordCsvHeader());
}

} // namespace
} // namespace qorvel

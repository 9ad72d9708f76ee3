// qorvel-cli end to end: the real program against simulated modules on loopback.
#include "Messages.h"
#include "ModuleFile.h"
#include "QorvelVersion.h"
#include "support/WorkerTestSupport.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>

namespace qorvel::test {
namespace {

// Outcome of one run of the program. Code is -1 when the process did not exit normally.
struct TRun
{
    int Code = -1;
    QString Out;
    QString Err;
};

struct CliFixture : ::testing::Test
{
    // Must run before Run, because the program reads Qorvel.ini from its working directory and
    // this file sends it to the new simulator's port. Tests that write the file again afterwards
    // replace it whole.
    void Begin(TSimBehaviour behaviour = {})
    {
        Sim = std::make_unique<TLoopbackSim>(std::move(behaviour));
        // The working directory's settings file points at the simulator, as a user's would.
        std::ofstream(Dir.filePath("Qorvel.ini").toStdString())
            << "[adm]\nIp=127.0.0.1\nport=" << Sim->Port() << "\n";
    }
    // Starts the program afresh in Dir, so each run sees only that directory's settings, and waits
    // up to 30 seconds. A timeout is recorded as a failure, but the run still returns what was
    // read.
    TRun Run(const QStringList& arguments) const
    {
        QProcess process;
        process.setWorkingDirectory(Dir.path());
        process.start(QORVEL_CLI, arguments);
        EXPECT_TRUE(process.waitForFinished(30000)) << arguments.join(' ').toStdString();
        // A crash gives -1 rather than whatever exit code Qt reports for it.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
    static QJsonObject Json(const QString& line)
    {
        // Text that is not valid JSON gives an empty object, so the field checks that follow fail
        // instead of crashing.
        return QJsonDocument::fromJson(line.toUtf8()).object();
    }
    void WriteFile(const QString& name, const std::string& content) const
    {
        // Binary mode writes the content byte for byte, with no newline translation.
        std::ofstream(Dir.filePath(name).toStdString(), std::ios::binary) << content;
    }
    // What get --json printed for a module, as a user would have saved it.
    TDItem SaveModule(const QString& mac, const QString& name) const
    {
        // The file holds exactly what get --json printed and is read back with ReadModuleFile, so
        // a caller also proves that the printed record is a valid module file. On failure a
        // default TDItem comes back, and the EXPECTs report why.
        const TRun get = Run({"get", mac, "--json"});
        EXPECT_EQ(get.Code, 0) << get.Err.toStdString();
        WriteFile(name, get.Out.toStdString());
        const TRecordRead read = ReadModuleFile(Dir.filePath(name));
        EXPECT_TRUE(read.Record) << read.Problem;
        return read.Record.value_or(TDItem{});
    }

    // Temporary working directory for every run. It holds Qorvel.ini and any module files.
    QTemporaryDir Dir;
    // Created by Begin; holds the simulated modules and what they received.
    std::unique_ptr<TLoopbackSim> Sim;
};

TEST_F(CliFixture, SearchJsonPrintsEveryModule)
{
    Begin();
    const TRun run = Run({"search", "--json"});
    EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
    const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
    // One JSON object per line and one line per simulated module, in the simulator's order.
    ASSERT_EQ(lines.size(), 3);
    const auto modules = Sim->Sim.Modules();
    for (int i = 0; i < 3; ++i) {
        const QJsonObject o = Json(lines[i]);
        const TDItem& m = modules[static_cast<std::size_t>(i)];
        // QJsonObject lists its keys in sorted order, so this pins the exact set of keys, with
        // none extra and none missing.
        EXPECT_EQ(o.keys(),
                  (QStringList{"Flags", "Gateway", "Ip1", "Ip2", "Ip3", "Ip4", "LIp", "Mac", "Port",
                               "Port1", "Port2", "Port3", "Port4", "Subnet", "Ver"}));
        EXPECT_EQ(o["Mac"].toString().toStdString(), m.Mac);
        EXPECT_EQ(o["LIp"].toString().toStdString(), m.LIp);
        EXPECT_EQ(o["Port"].toInt(), m.Port);
        // Ports must come out as JSON numbers, not as quoted text.
        EXPECT_TRUE(o["Port"].isDouble()) << "ports are numbers";
        EXPECT_EQ(o["Flags"].toInt(), m.Flags);
        EXPECT_EQ(o["Port4"].toInt(), m.Port4);
        EXPECT_EQ(o["Ver"].toString().toStdString(), m.Ver);
    }
}

TEST_F(CliFixture, SearchTextIsAligned)
{
    TSimBehaviour behaviour;
    behaviour.LowercaseMac = true;
    // Here the simulator sends its MACs in lower case, and the text output shows them as received.
    Begin(behaviour);
    const TRun run = Run({"search"});
    EXPECT_EQ(run.Code, 0);
    const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
    // A header line plus one line per module.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("MAC"));
    EXPECT_TRUE(lines[1].startsWith("02:ab:cd:00:00:01 192.0.2.10:4501"));
    EXPECT_TRUE(lines[1].contains("static M2P server"));
    EXPECT_TRUE(lines[2].contains("DHCP P2P"));
    // The subnet column starts at the same place on both lines, which holds only if the columns
    // are padded.
    EXPECT_EQ(lines[1].indexOf("255.255.255.0"), lines[2].indexOf("255.255.255.0"));
}

TEST_F(CliFixture, SearchWithNobodyThereIsStillDone)
{
    TSimBehaviour behaviour;
    behaviour.Modules = 0;
    Begin(behaviour);
    const TRun run = Run({"search", "--json"});
    // No replies is not an error: the status is 0 and nothing is printed.
    EXPECT_EQ(run.Code, 0);
    EXPECT_TRUE(run.Out.isEmpty());
}

TEST_F(CliFixture, OptionsOverrideTheFile)
{
    Begin();
    // The settings file now names port 9, where nothing answers. Finding all three modules shows
    // that --ip and --port were used instead.
    std::ofstream(Dir.filePath("Qorvel.ini").toStdString()) << "[adm]\nIp=127.0.0.1\nport=9\n";
    const TRun run =
        Run({"search", "--json", "--ip", "127.0.0.1", "--port", QString::number(Sim->Port())});
    EXPECT_EQ(run.Out.count('\n'), 3);
}

TEST_F(CliFixture, WirePrintsBothDirections)
{
    Begin();
    // --wire logs the traffic on standard error, which leaves standard output to the results.
    const TRun run = Run({"search", "--wire"});
    EXPECT_EQ(run.Code, 0);
    EXPECT_TRUE(
        run.Err.contains("sent to 127.0.0.1:" + QString::number(Sim->Port()) + " (56 bytes)"));
    // The exact request line the search sends. The three received lines are one per module.
    EXPECT_TRUE(run.Err.contains(":1000000043414C4C000000000000000000000000D4"));
    EXPECT_EQ(run.Err.count("received from 127.0.0.1"), 3);
}

TEST_F(CliFixture, SetConfirmedPrintsTheRecordAndTheNextSearchShowsIt)
{
    Begin();
    // The MAC is given in lower case, while the printed record shows the module's own upper-case
    // spelling, so what is printed is the module's reply.
    const TRun set = Run({"set", "02:ab:cd:00:00:02", "LIp=192.0.2.77", "Dhcp=off", "--json"});
    ASSERT_EQ(set.Code, 0) << set.Err.toStdString();
    const QJsonObject confirmed = Json(set.Out.trimmed());
    EXPECT_EQ(confirmed["Mac"].toString(), "02:AB:CD:00:00:02");
    EXPECT_EQ(confirmed["LIp"].toString(), "192.0.2.77");
    EXPECT_EQ(confirmed["Flags"].toInt() & FlagDhcp, 0);
    // Ver comes from the module, not from the request.
    EXPECT_EQ(confirmed["Ver"].toString(), "1-4");

    const TRun search = Run({"search", "--json"});
    const QStringList lines = search.Out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    // Only the addressed module changed, and the first one keeps its address.
    EXPECT_EQ(Json(lines[1])["LIp"].toString(), "192.0.2.77");
    EXPECT_EQ(Json(lines[0])["LIp"].toString(), "192.0.2.10");
}

TEST_F(CliFixture, SetNotConfirmed)
{
    TSimBehaviour behaviour;
    behaviour.NoConfirm = true;
    Begin(behaviour);
    const TRun run = Run({"set", "02:AB:CD:00:00:01", "Port1=4601"});
    // Status 1: the request went out, but no confirmation came back, and nothing is printed on
    // standard output.
    EXPECT_EQ(run.Code, 1);
    EXPECT_TRUE(run.Err.contains("Parameter update error!"));
    EXPECT_TRUE(run.Out.isEmpty());
}

TEST_F(CliFixture, SetNotFound)
{
    Begin();
    const TRun run = Run({"set", "02:AB:CD:00:00:09", "Port1=4601"});
    // Status 3: the MAC answered no search, and no settings request was sent at all.
    EXPECT_EQ(run.Code, 3);
    EXPECT_EQ(CountTagged(Sim->Sim, TagSetd), 0u);
}

// One refused command line. Name names the test, and Message is text that standard error must
// contain.
struct BadSetCase
{
    const char* Name;
    QStringList Arguments;
    const char* Message;
};

// Lets gtest print the case by its name instead of its bytes.
void PrintTo(const BadSetCase& c, std::ostream* os)
{
    *os << c.Name;
}

class BadSet : public CliFixture, public ::testing::WithParamInterface<BadSetCase>
{
};

TEST_P(BadSet, IsRefusedAndNothingIsSent)
{
    Begin();
    const TRun run = Run(GetParam().Arguments);
    // Status 2 marks a refused command line.
    EXPECT_EQ(run.Code, 2);
    EXPECT_TRUE(run.Err.contains(GetParam().Message)) << run.Err.toStdString();
    // Gives any datagram the program might have sent time to reach the simulator before checking
    // that none did.
    SpinFor(50ms);
    EXPECT_TRUE(Sim->Sim.Received().empty()) << "not even a search";
}

// Every line is refused before anything is sent. The set cases cover field values, field names and
// the MAC, and the rest cover commands and options.
INSTANTIATE_TEST_SUITE_P(
    Table, BadSet,
    ::testing::Values(
        BadSetCase{"GroupAbove255", {"set", "02:AB:CD:00:00:01", "LIp=300.0.2.1"}, "LIp:"},
        BadSetCase{"ThreeGroups", {"set", "02:AB:CD:00:00:01", "Gateway=192.0.2"}, "Gateway:"},
        BadSetCase{"PortAbove65535", {"set", "02:AB:CD:00:00:01", "Port1=70000"}, "0 to 65535"},
        BadSetCase{"EmptyPort", {"set", "02:AB:CD:00:00:01", "Port=", "LIp=1.2.3.4"}, "Port:"},
        BadSetCase{"FlagNotOnOff", {"set", "02:AB:CD:00:00:01", "Dhcp=yes"}, "on or off"},
        BadSetCase{"Version", {"set", "02:AB:CD:00:00:01", "Ver=1-4"}, "cannot be set"},
        BadSetCase{"UnknownField", {"set", "02:AB:CD:00:00:01", "Colour=red"}, "unknown field"},
        BadSetCase{"BadMac", {"set", "02:AB:CD:00:01", "Port1=1"}, "not a MAC"},
        BadSetCase{"NoChange", {"set", "02:AB:CD:00:00:01"}, "Usage:"},
        BadSetCase{"NoCommand", {}, "Usage:"},
        BadSetCase{"UnknownCommand", {"list"}, "unknown command"},
        BadSetCase{"UnknownOption", {"search", "--colour"}, "Usage:"},
        BadSetCase{"BadPortOption", {"search", "--port", "x"}, "--port"},
        BadSetCase{"GetWithoutMac", {"get"}, "get needs one MAC"},
        BadSetCase{"GetBadMac", {"get", "02:AB:CD:00:00"}, "not a MAC"},
        BadSetCase{"FromWithSearch", {"search", "--from", "x.json"}, "--from goes with set"},
        BadSetCase{"FromWithoutFile", {"set", "02:AB:CD:00:00:01", "--from"}, "--from"},
        BadSetCase{"JsonAndCsv", {"search", "--json", "--csv"}, "exclude each other"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CliFixture, HelpSaysWhatItDoes)
{
    Begin();
    const TRun run = Run({"--help"});
    EXPECT_EQ(run.Code, 0);
    for (const char* text : {"set MAC NAME=VALUE", "get MAC", "set MAC --from FILE", "--csv",
                             "--from <FILE>", "module file"}) {
        EXPECT_TRUE(run.Out.contains(text)) << text;
    }
    // Help is printed and the program ends before any search.
    EXPECT_TRUE(Sim->Sim.Received().empty());
}

// Both help options print and end the program; neither may start a search.
struct HelpOptionCase : CliFixture, ::testing::WithParamInterface<const char*>
{
};

TEST_P(HelpOptionCase, PointsAtTheManualAndSendsNothing)
{
    Begin();
    const TRun run = Run({GetParam()});
    EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.startsWith("Usage:")) << run.Out.toStdString();
    // Both options print the usage text with the Version constant and point at the manual page.
    EXPECT_TRUE(run.Out.contains(QString("Qorvel %1. See qorvel-cli(1).").arg(Version)))
        << run.Out.toStdString();
    EXPECT_TRUE(Sim->Sim.Received().empty());
}

INSTANTIATE_TEST_SUITE_P(Cli, HelpOptionCase, ::testing::Values("--help", "--help-all"),
                         [](const auto& info) {
                             // gtest test names may contain only letters, digits and underscores,
                             // so the option text cannot name the case itself.
                             return std::string(info.param) == "--help" ? "Help" : "HelpAll";
                         });

TEST_F(CliFixture, GetPrintsTheModuleAsTextOrAsItsFile)
{
    Begin();
    // A lower-case MAC argument still finds the module whose MAC is upper case.
    const TRun text = Run({"get", "02:ab:cd:00:00:02"});
    EXPECT_EQ(text.Code, 0) << text.Err.toStdString();
    const QStringList lines = text.Out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("MAC"));
    EXPECT_TRUE(lines[1].startsWith("02:AB:CD:00:00:02 192.0.2.11:4501")) << lines[1].toStdString();

    const TRun json = Run({"get", "02:AB:CD:00:00:02", "--json"});
    EXPECT_EQ(json.Code, 0);
    // --json prints exactly RecordJson of the module plus a newline, the same text a module file
    // holds.
    EXPECT_EQ(json.Out.toStdString(), RecordJson(Sim->Sim.Modules()[1]) + "\n");
    // get only searches and sends no settings request.
    EXPECT_EQ(CountTagged(Sim->Sim, TagSetd), 0u);
}

TEST_F(CliFixture, GetNotFound)
{
    Begin();
    const TRun run = Run({"get", "02:AB:CD:00:00:09", "--json"});
    // Status 3 for an unknown MAC, as for set, with the reason on standard error only.
    EXPECT_EQ(run.Code, 3);
    EXPECT_TRUE(run.Out.isEmpty());
    EXPECT_TRUE(run.Err.contains("no module with MAC 02:AB:CD:00:00:09")) << run.Err.toStdString();
}

TEST_F(CliFixture, SetFromFileWritesTheFileToTheMacGiven)
{
    Begin();
    const auto before = Sim->Sim.Modules();
    const TDItem saved = SaveModule("02:AB:CD:00:00:01", "first.json");
    // The saved file reads back as the module the simulator holds.
    EXPECT_EQ(saved, before[0]);

    // The first module's file is applied to the third module.
    const TRun set = Run({"set", "02:AB:CD:00:00:03", "--from", "first.json", "--json"});
    ASSERT_EQ(set.Code, 0) << set.Err.toStdString();
    // Everything comes from the file except the MAC and the version, which stay the third
    // module's.
    TDItem expected = saved;
    expected.Mac = before[2].Mac;
    expected.Ver = before[2].Ver;
    const auto after = Sim->Sim.Modules();
    EXPECT_EQ(after[2], expected);
    EXPECT_EQ(after[0], before[0]) << "the file's MAC is not the one written to";
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(set.Out.toStdString(), RecordJson(expected) + "\n");
    // Exactly one settings request went out, to the third module.
    EXPECT_EQ(CountTagged(Sim->Sim, TagSetd), 1u);
}

TEST_F(CliFixture, SetFromFileWithChangesOverIt)
{
    Begin();
    const auto before = Sim->Sim.Modules();
    const TDItem saved = SaveModule("02:AB:CD:00:00:01", "first.json");
    // Changes named on the command line are applied over the file's values.
    const TRun set = Run({"set", "02:AB:CD:00:00:02", "--from", "first.json", "Port1=4601",
                          "Dhcp=on", "LIp=192.0.2.77", "Server=off"});
    ASSERT_EQ(set.Code, 0) << set.Err.toStdString();
    TDItem expected = saved;
    expected.Mac = before[1].Mac;
    expected.Ver = before[1].Ver;
    expected.Port1 = 4601;
    expected.LIp = "192.0.2.77";
    // The first module's flags read "static M2P server" in the text search. With DHCP turned on
    // and the server off, they become DHCP plus M2P.
    expected.Flags = FlagDhcp | FlagM2P;
    EXPECT_EQ(Sim->Sim.Modules()[1], expected);
    EXPECT_EQ(Sim->Sim.Modules()[0], before[0]);
}

TEST_F(CliFixture, OddMacTextIsSafeInEveryOutput)
{
    // What a broken module might send in the place of its MAC: a formula, a control character,
    // a quote and a comma.
    TSimBehaviour behaviour;
    behaviour.FirstMac = "=2:AB:CD:\x1B[:\",:01";
    Begin(behaviour);
    const TRun csv = Run({"search", "--csv"});
    EXPECT_EQ(csv.Code, 0) << csv.Err.toStdString();
    const std::string out = csv.Out.toStdString();
    // In CSV the MAC is quoted because it holds a quote and a comma, and its inner quote is
    // doubled. A leading ' keeps the = from reading as a formula, and the control character is
    // written as the text \x1B.
    EXPECT_TRUE(out.starts_with(
        "Mac,LIp,Port,Subnet,Gateway,Flags,Ip1,Port1,Ip2,Port2,Ip3,Port3,Ip4,Port4,Ver\r\n"
        "\"'=2:AB:CD:\\x1B[:\"\",:01\",192.0.2.10,4501,255.255.255.0,192.0.2.1,33280,"
        "192.0.2.101,601,192.0.2.152,602,192.0.2.153,603,192.0.2.154,604,1-3\r\n"
        "02:AB:CD:00:00:02,"))
        << out;
    // A header plus three modules. Equal counts of CRLF and LF mean that no line ends in a bare
    // LF.
    EXPECT_EQ(csv.Out.count("\r\n"), 4);
    EXPECT_EQ(csv.Out.count('\n'), 4) << "every line ends in CRLF";

    for (const QStringList& arguments : {QStringList{"search"}, QStringList{"search", "--json"}}) {
        const TRun run = Run(arguments);
        EXPECT_EQ(run.Code, 0);
        // Text output has a header line and JSON does not. Neither may carry the raw escape
        // character.
        EXPECT_EQ(run.Out.count('\n'), arguments.size() == 1 ? 4 : 3);
        EXPECT_FALSE(run.Out.contains(QChar(0x1B))) << run.Out.toStdString();
    }
    const TRun json = Run({"search", "--json"});
    // JSON gives the MAC back exactly as the module sent it.
    EXPECT_EQ(Json(json.Out.split('\n')[0])["Mac"].toString(),
              QString::fromLatin1(behaviour.FirstMac.c_str()));
}

TEST_F(CliFixture, CsvOfNobodyIsItsHeader)
{
    TSimBehaviour behaviour;
    behaviour.Modules = 0;
    Begin(behaviour);
    const TRun run = Run({"search", "--csv"});
    EXPECT_EQ(run.Code, 0);
    // With no modules, the CSV output is the header line and nothing else.
    EXPECT_EQ(run.Out.toStdString(), RecordCsvHeader());
}

std::string GoodFile()
{
    // The JSON of the simulator's first module, as a saved module file.
    return RecordJson(TSimulator::MakeModule(0, false)) + "\n";
}

// The module's file with one piece of it replaced.
std::string GoodFileWith(const std::string& from, const std::string& to)
{
    std::string json = GoodFile();
    // Replaces the first occurrence only. An empty from is found at position 0, and with an empty
    // to the file is left unchanged.
    const auto at = json.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return json.replace(at, from.size(), to);
}

struct BadFileCase
{
    const char* Name;
    std::optional<std::string> Content; // none: no file at all
    const char* Message;
    // Changes added on the command line after --from module.json.
    QStringList Changes = {};
};

void PrintTo(const BadFileCase& c, std::ostream* os)
{
    *os << c.Name;
}

class BadFile : public CliFixture, public ::testing::WithParamInterface<BadFileCase>
{
};

TEST_P(BadFile, IsRefusedAndNothingIsSent)
{
    Begin();
    // Without content no file is written, which is the missing-file case.
    if (GetParam().Content) {
        WriteFile("module.json", *GetParam().Content);
    }
    const TRun run =
        Run(QStringList{"set", "02:AB:CD:00:00:02", "--from", "module.json"} + GetParam().Changes);
    EXPECT_EQ(run.Code, 2);
    EXPECT_TRUE(run.Err.contains(GetParam().Message)) << run.Err.toStdString();
    // Every file problem ends with the same closing sentence.
    EXPECT_TRUE(run.Err.contains("Nothing was sent.")) << run.Err.toStdString();
    SpinFor(50ms);
    EXPECT_TRUE(Sim->Sim.Received().empty()) << "not even a search";
}

// Each message starts with the file name and then the key. UnknownFlagBit sets the lowest bit,
// which the message names as 0x0001. The last case has a good file and a bad change over it.
INSTANTIATE_TEST_SUITE_P(
    Table, BadFile,
    ::testing::Values(
        BadFileCase{"UnknownKey", GoodFileWith("\"Ver\"", "\"Colour\":1,\"Ver\""),
                    "module.json: Colour: unknown key"},
        BadFileCase{"WrongType", GoodFileWith("\"Port\":4501", "\"Port\":\"4501\""),
                    "module.json: Port: must be a number from 0 to 65535, not a text"},
        BadFileCase{"AddressOutOfRange", GoodFileWith("192.0.2.10", "192.0.300.10"),
                    "module.json: LIp: \"192.0.300.10\" is not an address"},
        BadFileCase{"PortOutOfRange", GoodFileWith("\"Port1\":601", "\"Port1\":70000"),
                    "module.json: Port1: \"70000\" is not a port"},
        BadFileCase{"MissingKey", GoodFileWith("\"Gateway\":\"192.0.2.1\",", ""),
                    "module.json: Gateway: missing"},
        BadFileCase{"UnknownFlagBit", GoodFileWith("33280", "33281"),
                    "module.json: Flags: bits 0x0001"},
        BadFileCase{"NotJson", "LIp=192.0.2.77\n", "module.json: it is not JSON"},
        BadFileCase{"Empty", "", "module.json: it is empty"},
        BadFileCase{"MissingFile", std::nullopt,
                    "module.json: it cannot be read: No such file or directory"},
        BadFileCase{
            "BadChangeOverAGoodFile", GoodFileWith("", ""), "Port1: \"70000\"", {"Port1=70000"}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace qorvel::test

namespace qorvel::test {
namespace {

TEST_F(CliFixture, AnInterruptedSetEndsAtOnceAsNotConfirmed)
{
    TSimBehaviour behaviour;
    behaviour.NoConfirm = true;
    Begin(behaviour);
    QProcess process;
    process.setWorkingDirectory(Dir.path());
    process.start(QORVEL_CLI, {"set", "02:AB:CD:00:00:01", "Port1=4601"});
    // Waits until the settings request has reached the simulator, so the signal arrives while the
    // program waits for a confirmation that will not come.
    ASSERT_TRUE(SpinUntil([&] { return CountTagged(Sim->Sim, TagSetd) == 1; }, 10s));
    QElapsedTimer clock;
    clock.start();
    process.terminate(); // SIGTERM, as a service manager or kill would send
    ASSERT_TRUE(process.waitForFinished(5000));
    // The program must end within a second of the signal instead of waiting out its confirmation
    // time.
    EXPECT_LT(clock.elapsed(), 1000) << "it waited for the confirmation";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // Status 1, the same as a set that is not confirmed.
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains("not confirmed"));
    SpinFor(100ms);
    // No repeated settings request goes out after the signal.
    EXPECT_EQ(CountTagged(Sim->Sim, TagSetd), 1u) << "nothing is sent after the interruption";
}

TEST_F(CliFixture, ADestinationThatNamesNothingIsStatusFour)
{
    // An empty name is refused without a lookup; a name that the resolver does not know is
    // tried in a namespace of its own (netns_destination_errors).
    Begin();
    // An empty --ip is refused with status 4, and nothing is printed on standard output.
    const TRun run = Run({"search", "--ip", ""});
    EXPECT_EQ(run.Code, 4) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains("no host has that name")) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.isEmpty());
    const TRun set = Run({"set", "02:AB:CD:00:00:01", "Port1=1", "--ip", ""});
    EXPECT_EQ(set.Code, 4);
    // The set with an empty destination sends nothing either.
    EXPECT_TRUE(Sim->Sim.Received().empty());
}

} // namespace
} // namespace qorvel::test

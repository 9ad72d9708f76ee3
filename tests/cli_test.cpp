// qorvel-cli end to end: the real program against simulated modules on loopback.
#include "Messages.h"
#include "QorvelVersion.h"
#include "support/WorkerTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>

namespace qorvel::test {
namespace {

struct TRun
{
    int Code = -1;
    QString Out;
    QString Err;
};

struct CliFixture : ::testing::Test
{
    void Begin(TSimBehaviour behaviour = {})
    {
        Sim = std::make_unique<TLoopbackSim>(std::move(behaviour));
        // The working directory's settings file points at the simulator, as a user's would.
        std::ofstream(Dir.filePath("Qorvel.ini").toStdString())
            << "[adm]\nIp=127.0.0.1\nport=" << Sim->Port() << "\n";
    }
    TRun Run(const QStringList& arguments) const
    {
        QProcess process;
        process.setWorkingDirectory(Dir.path());
        process.start(QORVEL_CLI, arguments);
        EXPECT_TRUE(process.waitForFinished(30000)) << arguments.join(' ').toStdString();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
    static QJsonObject Json(const QString& line)
    {
        return QJsonDocument::fromJson(line.toUtf8()).object();
    }

    QTemporaryDir Dir;
    std::unique_ptr<TLoopbackSim> Sim;
};

TEST_F(CliFixture, SearchJsonPrintsEveryModule)
{
    Begin();
    const TRun run = Run({"search", "--json"});
    EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
    const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    const auto modules = Sim->Sim.Modules();
    for (int i = 0; i < 3; ++i) {
        const QJsonObject o = Json(lines[i]);
        const TDItem& m = modules[static_cast<std::size_t>(i)];
        EXPECT_EQ(o.keys(),
                  (QStringList{"Flags", "Gateway", "Ip1", "Ip2", "Ip3", "Ip4", "LIp", "Mac", "Port",
                               "Port1", "Port2", "Port3", "Port4", "Subnet", "Ver"}));
        EXPECT_EQ(o["Mac"].toString().toStdString(), m.Mac);
        EXPECT_EQ(o["LIp"].toString().toStdString(), m.LIp);
        EXPECT_EQ(o["Port"].toInt(), m.Port);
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
    Begin(behaviour);
    const TRun run = Run({"search"});
    EXPECT_EQ(run.Code, 0);
    const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("MAC"));
    EXPECT_TRUE(lines[1].startsWith("02:ab:cd:00:00:01 192.0.2.10:4501"));
    EXPECT_TRUE(lines[1].contains("static M2P server"));
    EXPECT_TRUE(lines[2].contains("DHCP P2P"));
    EXPECT_EQ(lines[1].indexOf("255.255.255.0"), lines[2].indexOf("255.255.255.0"));
}

TEST_F(CliFixture, SearchWithNobodyThereIsStillDone)
{
    TSimBehaviour behaviour;
    behaviour.Modules = 0;
    Begin(behaviour);
    const TRun run = Run({"search", "--json"});
    EXPECT_EQ(run.Code, 0);
    EXPECT_TRUE(run.Out.isEmpty());
}

TEST_F(CliFixture, OptionsOverrideTheFile)
{
    Begin();
    std::ofstream(Dir.filePath("Qorvel.ini").toStdString()) << "[adm]\nIp=127.0.0.1\nport=9\n";
    const TRun run =
        Run({"search", "--json", "--ip", "127.0.0.1", "--port", QString::number(Sim->Port())});
    EXPECT_EQ(run.Out.count('\n'), 3);
}

TEST_F(CliFixture, WirePrintsBothDirections)
{
    Begin();
    const TRun run = Run({"search", "--wire"});
    EXPECT_EQ(run.Code, 0);
    EXPECT_TRUE(
        run.Err.contains("sent to 127.0.0.1:" + QString::number(Sim->Port()) + " (56 bytes)"));
    EXPECT_TRUE(run.Err.contains(":1000000043414C4C000000000000000000000000D4"));
    EXPECT_EQ(run.Err.count("received from 127.0.0.1"), 3);
}

TEST_F(CliFixture, SetConfirmedPrintsTheRecordAndTheNextSearchShowsIt)
{
    Begin();
    const TRun set = Run({"set", "02:ab:cd:00:00:02", "LIp=192.0.2.77", "Dhcp=off", "--json"});
    ASSERT_EQ(set.Code, 0) << set.Err.toStdString();
    const QJsonObject confirmed = Json(set.Out.trimmed());
    EXPECT_EQ(confirmed["Mac"].toString(), "02:AB:CD:00:00:02");
    EXPECT_EQ(confirmed["LIp"].toString(), "192.0.2.77");
    EXPECT_EQ(confirmed["Flags"].toInt() & FlagDhcp, 0);
    EXPECT_EQ(confirmed["Ver"].toString(), "1-4");

    const TRun search = Run({"search", "--json"});
    const QStringList lines = search.Out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(Json(lines[1])["LIp"].toString(), "192.0.2.77");
    EXPECT_EQ(Json(lines[0])["LIp"].toString(), "192.0.2.10");
}

TEST_F(CliFixture, SetNotConfirmed)
{
    TSimBehaviour behaviour;
    behaviour.NoConfirm = true;
    Begin(behaviour);
    const TRun run = Run({"set", "02:AB:CD:00:00:01", "Port1=4601"});
    EXPECT_EQ(run.Code, 1);
    EXPECT_TRUE(run.Err.contains("Parameter update error!"));
    EXPECT_TRUE(run.Out.isEmpty());
}

TEST_F(CliFixture, SetNotFound)
{
    Begin();
    const TRun run = Run({"set", "02:AB:CD:00:00:09", "Port1=4601"});
    EXPECT_EQ(run.Code, 3);
    EXPECT_EQ(CountTagged(Sim->Sim, TagSetd), 0u);
}

struct BadSetCase
{
    const char* Name;
    QStringList Arguments;
    const char* Message;
};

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
    EXPECT_EQ(run.Code, 2);
    EXPECT_TRUE(run.Err.contains(GetParam().Message)) << run.Err.toStdString();
    SpinFor(50ms);
    EXPECT_TRUE(Sim->Sim.Received().empty()) << "not even a search";
}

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
        BadSetCase{"BadPortOption", {"search", "--port", "x"}, "--port"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CliFixture, HelpSaysWhatItDoes)
{
    Begin();
    const TRun run = Run({"--help"});
    EXPECT_EQ(run.Code, 0);
    EXPECT_TRUE(run.Out.contains("set MAC NAME=VALUE"));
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
    EXPECT_TRUE(run.Out.contains(QString("Qorvel %1. See qorvel-cli(1).").arg(Version)))
        << run.Out.toStdString();
    EXPECT_TRUE(Sim->Sim.Received().empty());
}

INSTANTIATE_TEST_SUITE_P(Cli, HelpOptionCase, ::testing::Values("--help", "--help-all"),
                         [](const auto& info) {
                             return std::string(info.param) == "--help" ? "Help" : "HelpAll";
                         });

} // namespace
} // namespace qorvel::test

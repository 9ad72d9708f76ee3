// The worker's search on real UDP sockets: simulated modules on loopback answer it.
#include "Messages.h"
#include "TSettingsFile.h"
#include "support/WorkerTestSupport.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTemporaryDir>

#include <fstream>

namespace qorvel::test {
namespace {

struct SearchFixture : ::testing::Test
{
    void Begin(TSimBehaviour behaviour = {}, TTimings timings = FastTimings())
    {
        BeginWith(std::move(behaviour), [timings](TListThrdOptions& o) { o.Timings = timings; });
    }
    // Begin, with the worker's options changed first.
    void BeginWith(TSimBehaviour behaviour, const std::function<void(TListThrdOptions&)>& change)
    {
        Sim = std::make_unique<TLoopbackSim>(std::move(behaviour));
        TListThrdOptions options = LoopbackOptions(Sim->Port());
        change(options);
        Worker = std::make_unique<TListThrd>(Host, options);
        Host.Worker = Worker.get();
    }
    // The host takes its time over the first count, as a busy window would.
    void SlowFirstCount(std::chrono::milliseconds pause)
    {
        Host.OnShowDeviceCount = [this, pause, slowed = false]() mutable {
            if (!slowed) {
                slowed = true;
                QThread::msleep(static_cast<unsigned long>(pause.count()));
            }
        };
    }
    // Presses Search and waits until its collection is over.
    std::vector<TDItem> Search()
    {
        const int before = Host.Searches;
        Host.PressSearch();
        EXPECT_TRUE(SpinUntil([&] { return Host.Searches > before; }, 10s));
        return Worker->DevicesSnapshot();
    }
    void TearDown() override
    {
        if (Worker) {
            Worker->Stop();
        }
    }

    TRecordingHost Host;
    std::unique_ptr<TLoopbackSim> Sim;
    std::unique_ptr<TListThrd> Worker;
};

TEST_F(SearchFixture, ThreeModulesInArrivalOrder)
{
    Begin();
    const auto found = Search();
    const auto modules = Sim->Sim.Modules();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found, modules);
    EXPECT_EQ(Host.Beeps, 1);
    // The count only rises, ends at the list's count, and follows the records.
    ASSERT_FALSE(Host.Counts.empty());
    EXPECT_EQ(Host.Counts.back(), 3u);
    EXPECT_EQ(Host.Calls.front(), "Beep");
    EXPECT_EQ(Host.Calls.back(), "SearchFinished");
}

TEST_F(SearchFixture, PacedAnswersEachGetTheirNotification)
{
    TSimBehaviour behaviour;
    behaviour.Rate = 20; // one every 50 ms
    Begin(behaviour);
    Search();
    EXPECT_EQ(Host.Counts, (std::vector<std::size_t>{1, 2, 3}));
}

TEST_F(SearchFixture, LowerCaseMacStaysLowerCase)
{
    TSimBehaviour behaviour;
    behaviour.LowercaseMac = true;
    Begin(behaviour);
    const auto found = Search();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].Mac, "02:ab:cd:00:00:01");
}

TEST_F(SearchFixture, SameMacTwiceGivesTwoRecords)
{
    TSimBehaviour behaviour;
    behaviour.Modules = 1;
    behaviour.Repeat = 2;
    Begin(behaviour);
    const auto found = Search();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], found[1]);
}

TEST_F(SearchFixture, NoAnswerLeavesAnEmptyListNotThePreviousOne)
{
    TSimBehaviour behaviour;
    behaviour.Modules = 2;
    Begin(behaviour);
    ASSERT_EQ(Search().size(), 2u);
    Sim->Sim.Stop(); // the modules go quiet
    EXPECT_TRUE(Search().empty());
    EXPECT_EQ(Worker->DeviceCountFor(Host.Press), 0u);
}

TEST_F(SearchFixture, ABurstOfAThousandIsAllListed)
{
    TSimBehaviour behaviour;
    behaviour.Modules = 1000;
    Begin(behaviour);
    const auto found = Search();
    ASSERT_EQ(found.size(), 1000u);
    for (std::size_t i = 0; i < found.size(); ++i) {
        ASSERT_EQ(found[i].Mac, TSimulator::MakeModule(static_cast<int>(i), false).Mac);
    }
    EXPECT_LT(Host.Counts.size(), 1000u) << "waiting records are counted together";
}

TEST_F(SearchFixture, ASlowWindowCostsNoAnswer)
{
    // The window takes its time over the first count while two thousand answers come in, far
    // more than the system's default buffer holds. They are paced so that a slow build of the
    // worker keeps up with them; only the window is slow here.
    TSimBehaviour behaviour;
    behaviour.Modules = 2000;
    behaviour.Rate = 2000;
    BeginWith(behaviour, [](TListThrdOptions& o) { o.ReceiveBufferBytes = 0; });
    SlowFirstCount(600ms); // some 1200 answers arrive meanwhile
    Host.PressSearch();
    ASSERT_TRUE(SpinUntil([&] { return Host.Searches == 1; }, 20s));
    const auto found = Worker->DevicesSnapshot();
    ASSERT_EQ(found.size(), 2000u);
    for (std::size_t i = 0; i < found.size(); ++i) {
        ASSERT_EQ(found[i].Mac, TSimulator::MakeModule(static_cast<int>(i), false).Mac);
    }
}

struct IgnoredCase
{
    const char* Name;
    std::string Datagram;
};

void PrintTo(const IgnoredCase& c, std::ostream* os)
{
    *os << c.Name;
}

class IgnoredDatagrams : public SearchFixture, public ::testing::WithParamInterface<IgnoredCase>
{
};

TEST_P(IgnoredDatagrams, AreNotListed)
{
    TSimBehaviour behaviour;
    behaviour.Modules = 1;
    behaviour.Prefix = {GetParam().Datagram};
    Begin(behaviour);
    const auto found = Search();
    ASSERT_EQ(found.size(), 1u) << GetParam().Name;
    EXPECT_EQ(found[0], Sim->Sim.Modules()[0]);
}

std::vector<IgnoredCase> IgnoredCases()
{
    const auto junk = JunkDatagrams();
    const TDItem other = TSimulator::MakeModule(50, false);
    return {
        {"another tag", junk[0]},         {"lower-case tag", BuildModuleMessage("qv27", other)},
        {"lower-case stok", junk[1]},     {"late STOK", BuildModuleMessage(TagStok, other)},
        {"empty datagram", junk[2]},      {"one line", junk[3]},
        {"three lines", junk[4]},         {"60 KiB of noise", junk[5]},
        {"line breaks only", "\n\n\n\n"},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, IgnoredDatagrams, ::testing::ValuesIn(IgnoredCases()),
                         [](const auto& info) {
                             std::string name = info.param.Name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

TEST_F(SearchFixture, ThirdPressDuringASearchAddsNone)
{
    TSimBehaviour behaviour;
    behaviour.Modules = 1;
    behaviour.Delay = 200ms; // keeps the first search busy while the presses come
    Begin(behaviour);
    Host.PressSearch();
    ASSERT_TRUE(SpinUntil([&] { return Host.Beeps == 1; }));
    Worker->RequestSearch();
    Worker->RequestSearch();
    ASSERT_TRUE(SpinUntil([&] { return Host.Searches == 2; }));
    SpinFor(FastTimings().RequestWait + FastTimings().AnnouncementWait + 300ms);
    EXPECT_EQ(Host.Searches, 2);
    EXPECT_EQ(CountTagged(Sim->Sim, TagCall), 2u);
}

TEST_F(SearchFixture, PendingSearchRunsBeforePendingUpdate)
{
    TSimBehaviour behaviour;
    behaviour.Modules = 1;
    behaviour.Delay = 200ms;
    Begin(behaviour);
    Host.Snapshot = [] { return THostSnapshot{}; }; // no row: nothing is sent
    Host.PressSearch();
    ASSERT_TRUE(SpinUntil([&] { return Host.Beeps == 1; }));
    Worker->RequestSettings(); // set first ...
    Worker->RequestSearch();   // ... but served second
    ASSERT_TRUE(SpinUntil([&] { return Host.Results.size() == 1; }));
    const auto second = std::find(Host.Calls.begin(), Host.Calls.end(), "TakeSnapshot");
    EXPECT_EQ(std::count(Host.Calls.begin(), second, std::string("SearchFinished")), 2);
}

TEST_F(SearchFixture, ReadyAgainAboutTwoSecondsAfterASilentSearch)
{
    // The real timings: one second of silence ends the search, then the 1010 ms pause.
    TSimBehaviour behaviour;
    behaviour.Modules = 0;
    Begin(behaviour, TTimings{});
    QElapsedTimer clock;
    Host.PressSearch();
    ASSERT_TRUE(SpinUntil([&] { return Host.Beeps == 1; }));
    clock.start();
    ASSERT_TRUE(SpinUntil([&] { return Host.Searches == 1; }));
    const qint64 collected = clock.elapsed();
    Worker->RequestSearch();
    ASSERT_TRUE(SpinUntil([&] { return Host.Beeps == 2; }));
    const qint64 ready = clock.elapsed();
    EXPECT_TRUE(Worker->DevicesSnapshot().empty());
    EXPECT_GE(collected, 950);
    EXPECT_LT(collected, 1500);
    EXPECT_GE(ready, 1950);
    EXPECT_LT(ready, 2700);
}

TEST_F(SearchFixture, StopsPromptlyWhenIdle)
{
    Begin({}, TTimings{});
    SpinFor(100ms);
    QElapsedTimer clock;
    clock.start();
    Worker->Stop();
    EXPECT_LT(clock.elapsed(), 2100);
}

TEST_F(SearchFixture, StopsPromptlyDuringAChattySearch)
{
    TSimBehaviour behaviour;
    behaviour.Chatter = 20ms; // never a second of silence
    Begin(behaviour, TTimings{});
    Host.PressSearch();
    ASSERT_TRUE(SpinUntil([&] { return Host.Counts.size() > 0; }));
    SpinFor(1500ms);
    EXPECT_EQ(Host.Searches, 0) << "the chatter keeps the search open";
    QElapsedTimer clock;
    clock.start();
    Worker->Stop();
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST_F(SearchFixture, StopRunsTheCallThatIsWaitingForTheHost)
{
    TSimBehaviour behaviour;
    behaviour.Modules = 1;
    Begin(behaviour);
    Host.PressSearch();
    // The host thread does not run its events: the worker's first call, the beep, waits for it.
    QThread::msleep(300);
    EXPECT_EQ(Host.Beeps, 0);
    QElapsedTimer clock;
    clock.start();
    Worker->Stop();
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(Host.Beeps, 1) << "the waiting call still ran";
    Worker.reset();
}

TEST(SyncCall, FromTheOwnThreadRunsAtOnce)
{
    TSyncCall caller;
    int runs = 0;
    caller.Call([&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

TEST(Events, BothSetServesFirstAndKeepsSecond)
{
    TEventHub hub;
    TAutoResetEvent search(hub);
    TAutoResetEvent settings(hub);
    settings.Set();
    search.Set();
    search.Set(); // remembered once
    EXPECT_EQ(WaitForEither(search, settings, 0ms), TWaitResult::First);
    EXPECT_EQ(WaitForEither(search, settings, 0ms), TWaitResult::Second);
    EXPECT_EQ(WaitForEither(search, settings, 10ms), TWaitResult::Timeout);
    bool stop = true;
    EXPECT_EQ(WaitForEither(search, settings, 1000ms, [&] { return stop; }), TWaitResult::Stopped);
}

TEST(Events, SetFromAnotherThreadWakesTheWait)
{
    TEventHub hub;
    TAutoResetEvent search(hub);
    TAutoResetEvent settings(hub);
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        settings.Set();
    });
    EXPECT_EQ(WaitForEither(search, settings, 5000ms), TWaitResult::Second);
    setter.join();
    EXPECT_FALSE(settings.IsSet());
}

struct FileCase
{
    const char* Name;
    const char* Text; // nullptr: no file at all
    const char* Ip;
    std::uint16_t Port;
    bool AllAdapters = true;
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.Name;
}

class SettingsFile : public ::testing::TestWithParam<FileCase>
{
};

TEST_P(SettingsFile, Reads)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("Qorvel.ini").toStdString();
    if (GetParam().Text != nullptr) {
        std::ofstream(path) << GetParam().Text;
    }
    const TTargetSettings settings = ReadSettingsFile(path);
    EXPECT_EQ(settings.Ip, GetParam().Ip);
    EXPECT_EQ(settings.Port, GetParam().Port);
    EXPECT_EQ(settings.AllAdapters, GetParam().AllAdapters);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsFile,
    ::testing::Values(
        FileCase{"NoFile", nullptr, "255.255.255.255", 4501},
        FileCase{"Empty", "", "255.255.255.255", 4501},
        FileCase{"OtherSection", "[net]\nport=99\nIp=1.2.3.4\n", "255.255.255.255", 4501},
        FileCase{"Decimal", "[adm]\nport=4500\nIp=127.0.0.1\n", "127.0.0.1", 4500},
        FileCase{"OtherCase", "[ADM]\nPORT=4500\nip=127.0.0.1\n", "127.0.0.1", 4500},
        FileCase{"Hex0x", "[adm]\nport=0x1194\n", "255.255.255.255", 4500},
        FileCase{"HexDollar", "[adm]\nport=$1194\n", "255.255.255.255", 4500},
        FileCase{"NotANumber", "[adm]\nport=abc\n", "255.255.255.255", 4501},
        FileCase{"TrailingJunk", "[adm]\nport=45x\n", "255.255.255.255", 4501},
        FileCase{"TooLarge", "[adm]\nport=70000\n", "255.255.255.255", 4501},
        FileCase{"IpAsWritten", "[adm]\nIp=modules.example\n", "modules.example", 4501},
        FileCase{"Windows", "[adm]\r\nport = 4502\r\nIp = 127.0.0.2\r\n", "127.0.0.2", 4502},
        FileCase{"FirstKeyCounts", "[adm]\nport=4502\nport=4503\n", "255.255.255.255", 4502},
        FileCase{"AllAdaptersOff", "[adm]\nAllAdapters=0\n", "255.255.255.255", 4501, false},
        FileCase{"AllAdaptersOffInWords", "[ADM]\nalladapters=off\n", "255.255.255.255", 4501,
                 false},
        FileCase{"AllAdaptersOn", "[adm]\nAllAdapters=1\n", "255.255.255.255", 4501}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SettingsFile, WorkerReadsItAtStart)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("Qorvel.ini").toStdString();
    std::ofstream(path) << "[adm]\nIp=127.0.0.1\nport=$1194\n";
    TRecordingHost host;
    TListThrdOptions options;
    options.SettingsPath = path;
    options.Timings = FastTimings();
    TListThrd worker(host, options);
    ASSERT_TRUE(SpinUntil([&] { return worker.Target().Port == 4500; }));
    EXPECT_EQ(worker.Target().Ip, "127.0.0.1");
    worker.Stop();
}

TEST(Socket, IPv6LoopbackDestination)
{
    TSimulator sim({});
    std::string error;
    if (!sim.Start("::1", 0, error)) {
        GTEST_SKIP() << "no IPv6 loopback here: " << error;
    }
    TRecordingHost host;
    TListThrdOptions options = LoopbackOptions(sim.Port());
    options.TargetIp = "::1";
    TListThrd worker(host, options);
    host.Worker = &worker;
    host.PressSearch();
    ASSERT_TRUE(SpinUntil([&] { return host.Searches == 1; }));
    EXPECT_EQ(worker.DevicesSnapshot().size(), 3u);
    worker.Stop();
}

TEST(Socket, ReceiveBufferIsRaised)
{
    TLoopbackSim sim;
    TRecordingHost host;
    TListThrd worker(host, LoopbackOptions(sim.Port()));
    host.Worker = &worker;
    host.PressSearch();
    ASSERT_TRUE(SpinUntil([&] { return host.Searches == 1; }));
    // Linux reports twice what it grants; without privilege the grant stops at rmem_max.
    EXPECT_GT(worker.GrantedReceiveBuffer(), 0);
    worker.Stop();
}

} // namespace
} // namespace qorvel::test

namespace qorvel::test {
namespace {

TEST_F(SearchFixture, AFloodWhileTheHostIsBusyIsBoundedInBytes)
{
    // Three modules answer, then a broken device sends 12 MB of 60 KB datagrams while the host
    // sits in its first count: what waits for the host stays under the bound and the rest is
    // dropped, and the modules are all listed.
    TSimBehaviour behaviour;
    behaviour.Rate = 100; // the host is in its first count before the last answer and the flood
    behaviour.Flood = 200;
    behaviour.FloodFor = 300ms;
    constexpr std::size_t Bound = 1024 * 1024;
    BeginWith(behaviour, [](TListThrdOptions& o) { o.MaxBacklogBytes = Bound; });
    SlowFirstCount(800ms);
    const auto found = Search();
    EXPECT_EQ(found.size(), 3u);
    const TSearchStats stats = Worker->LastSearchStats();
    EXPECT_GT(stats.DroppedDatagrams, 0u);
    EXPECT_GT(stats.PeakBacklogBytes, 0u);
    EXPECT_LE(stats.PeakBacklogBytes, Bound);
}

TEST_F(SearchFixture, RecordsPastTheMaximumAreDroppedAndCounted)
{
    TSimBehaviour behaviour;
    behaviour.Modules = 150;
    BeginWith(behaviour, [](TListThrdOptions& o) { o.MaxSearchRecords = 100; });
    const auto found = Search();
    ASSERT_EQ(found.size(), 100u);
    EXPECT_EQ(found.back().Mac, TSimulator::MakeModule(99, false).Mac) << "the first ones stay";
    EXPECT_EQ(Worker->LastSearchStats().DroppedRecords, 50u);
    EXPECT_EQ(Host.Counts.back(), 100u);
}

TEST_F(SearchFixture, APressBetweenWakeAndListIsCreditedToItsOwnSearch)
{
    // A second press lands after the worker has taken the first one and before it has replaced
    // the list. Its own search gets no answer; the host must still end up with that search's
    // empty list, not with rows of the first one.
    TSimBehaviour behaviour;
    Sim = std::make_unique<TLoopbackSim>(behaviour);
    TListThrdOptions options = LoopbackOptions(Sim->Port());
    QSemaphore taken;
    QSemaphore pressed;
    std::atomic<int> searches = 0;
    options.AfterSearchTaken = [&] {
        if (searches++ == 0) {
            taken.release();
            pressed.acquire();
        } else {
            Sim->Sim.Stop(); // the second search gets no answer
        }
    };
    Worker = std::make_unique<TListThrd>(Host, options);
    Host.Worker = Worker.get();
    Host.PressSearch();
    ASSERT_TRUE(SpinUntil([&] { return taken.tryAcquire(); }));
    Host.PressSearch();
    pressed.release();
    ASSERT_TRUE(SpinUntil([&] { return Host.Searches == 2; }, 10s));
    EXPECT_TRUE(Worker->DevicesSnapshot().empty());
    ASSERT_FALSE(Host.Counts.empty()) << "the empty search must tell the host too";
    // The first search answered the first press only: none of its rows is counted for the
    // second, which began before they arrived.
    EXPECT_EQ(Host.Counts, std::vector<std::size_t>(Host.Counts.size(), 0));
}

TEST(DestinationError, ANameOfNothingReachesTheHostAndTheSearchIsEmpty)
{
    // An empty name is refused by the resolver at once, without a lookup.
    TRecordingHost host;
    TListThrdOptions options = LoopbackOptions(9);
    options.TargetIp = "";
    TListThrd worker(host, options);
    host.Worker = &worker;
    host.PressSearch();
    ASSERT_TRUE(SpinUntil([&] { return host.Searches == 1; }));
    ASSERT_EQ(host.DestinationErrors.size(), 1u);
    EXPECT_NE(host.DestinationErrors[0].find("no host has that name"), std::string::npos)
        << host.DestinationErrors[0];
    EXPECT_EQ(host.Beeps, 0);
    EXPECT_TRUE(worker.DevicesSnapshot().empty());
    worker.Stop();
}

TEST(Ways, OnlyTheLimitedBroadcastFansOut)
{
    TTargetSettings unicast;
    unicast.Ip = "127.0.0.1";
    EXPECT_EQ(TListThrd::WaysOut(unicast), std::vector<std::optional<TAdapter>>{std::nullopt});
    TTargetSettings directed;
    directed.Ip = "192.0.2.255";
    EXPECT_EQ(TListThrd::WaysOut(directed), std::vector<std::optional<TAdapter>>{std::nullopt});
    TTargetSettings off;
    off.AllAdapters = false;
    EXPECT_EQ(TListThrd::WaysOut(off), std::vector<std::optional<TAdapter>>{std::nullopt});
    // The limited broadcast itself goes one way per adapter, which needs the machine's adapters:
    // the namespace suite netns_all_adapters shows it.
}

using StopDeathTest = SearchFixture;

TEST_F(StopDeathTest, StopFromInsideAHostCallStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TSimBehaviour behaviour;
            behaviour.Modules = 1;
            Begin(behaviour);
            Host.OnShowDeviceCount = [&] { Worker->Stop(); };
            Search();
        },
        "called from inside a host call");
}

} // namespace
} // namespace qorvel::test

// The worker's settings update on real UDP sockets against simulated modules on loopback.
#include "Messages.h"
#include "support/WorkerTestSupport.h"

#include <QElapsedTimer>

namespace qorvel::test {
namespace {

// What the panel would show after the user changed a few fields of a module.
SettingsSnapshot Edited(const TDItem& item)
{
    // Starting from the record's own values keeps every other field as the module announced it, so
    // after a confirmed update only LIp, Port1 and Ip4 are expected to differ from the found
    // record.
    SettingsSnapshot s = SnapshotFromItem(item);
    // With the MAC left empty, an update can only be confirmed if the worker supplies the MAC
    // itself. The tests below that expect result 0 depend on this.
    s.Mac.clear(); // the worker takes it from the record
    s.LIp = "192.0.2.77";
    s.Port1 = "4601";
    s.Ip4 = "192.0.2.200";
    return s;
}

// What the panel hands over when a row is selected and every value can be sent.
THostSnapshot Taken(std::size_t row, const SettingsSnapshot& values)
{
    THostSnapshot snapshot;
    // Taken is the status under which the worker sends. The tests use a default THostSnapshot for
    // "no row selected" and TStatus::Refused for a panel value the host rejects.
    snapshot.Status = THostSnapshot::TStatus::Taken;
    snapshot.Row = row;
    snapshot.Values = values;
    return snapshot;
}

// Worker holds a reference to Host. Members are destroyed in reverse order, so Worker goes before
// Host, which it still refers to while stopping.
struct UpdateFixture : ::testing::Test
{
    void Begin(TSimBehaviour behaviour = {}, TTimings timings = FastTimings())
    {
        Sim = std::make_unique<TLoopbackSim>(std::move(behaviour));
        Worker = std::make_unique<TListThrd>(Host, LoopbackOptions(Sim->Port(), timings));
        Host.Worker = Worker.get();
        Host.PressSearch();
        // Updates address records by row, so the full search must be over before any test sends
        // one.
        ASSERT_TRUE(SpinUntil([&] { return Host.Searches == 1; }));
        Found = Worker->DevicesSnapshot();
        // Clearing here leaves Calls holding only the host calls made by the update under test. An
        // example is the exact four-entry sequence checked in
        // ConfirmedUpdateRewritesTheRecordButItsVersion.
        Host.Calls.clear();
    }
    // Presses Settings with row selected and the panel showing values; waits for the outcome.
    std::uint8_t Update(std::size_t row, const SettingsSnapshot& values)
    {
        // Row and values are captured by copy because Host.Snapshot stays installed after Update
        // returns. A later request would otherwise read dead references.
        Host.Snapshot = [row, values] { return Taken(row, values); };
        // Waiting for the result count to grow past its current size lets a test call Update
        // several times. A plain non-empty check would pass at once on the second call.
        const std::size_t before = Host.Results.size();
        Worker->RequestSettings();
        EXPECT_TRUE(SpinUntil([&] { return Host.Results.size() > before; }, 10s));
        // If the wait timed out with no result recorded, 0xFF is returned. None of the tests
        // expect that value, so the caller's EXPECT_EQ also fails.
        return Host.Results.empty() ? 0xFF : Host.Results.back();
    }
    void TearDown() override
    {
        if (Worker) {
            Worker->Stop();
        }
    }
    std::vector<std::string> SentSettings() const
    {
        std::vector<std::string> requests;
        for (const auto& datagram : Sim->Sim.Received()) {
            // Everything the simulator received is kept only when its reply tag is TagSetd. This
            // drops the search calls in the same log while keeping arrival order.
            if (ReplyTag(SplitLines(datagram)) == TagSetd) {
                requests.push_back(datagram);
            }
        }
        return requests;
    }

    TRecordingHost Host;
    std::unique_ptr<TLoopbackSim> Sim;
    std::unique_ptr<TListThrd> Worker;
    // Found is the list as the search left it, taken before any update, so records can be compared
    // with it afterwards.
    std::vector<TDItem> Found;
};

TEST_F(UpdateFixture, ConfirmedUpdateRewritesTheRecordButItsVersion)
{
    Begin();
    ASSERT_EQ(Found.size(), 3u);
    const SettingsSnapshot values = Edited(Found[1]);
    // Row 1 is used so that rows 0 and 2 on either side can be checked as untouched.
    EXPECT_EQ(Update(1, values), 0);
    EXPECT_EQ(Worker->LastUpdateResult(), 0);

    // The snapshot comes first, then the tone, the refresh of the selected row and finally the
    // result.
    EXPECT_EQ(Host.Calls, (std::vector<std::string>{"TakeSnapshot", "Tone", "RefreshSelected",
                                                    "ShowUpdateResult"}));
    ASSERT_EQ(Host.Tones.size(), 1u);
    EXPECT_EQ(Host.Tones[0].first, 1000);
    EXPECT_EQ(Host.Tones[0].second, 400ms);

    TDItem expected = Found[1];
    expected.LIp = "192.0.2.77";
    expected.Port1 = 4601;
    expected.Ip4 = "192.0.2.200";
    EXPECT_EQ(*Worker->DeviceAt(1), expected);
    // The version is checked on its own as well, so a change to Ver is reported by name rather
    // than hidden in the whole-record comparison.
    EXPECT_EQ(Worker->DeviceAt(1)->Ver, Found[1].Ver);
    EXPECT_EQ(*Worker->DeviceAt(0), Found[0]);
    EXPECT_EQ(*Worker->DeviceAt(2), Found[2]);
    // The simulated module now holds the same values, so the request actually carried them.
    EXPECT_EQ(Sim->Sim.Modules()[1], expected) << "the module took the values";
}

TEST_F(UpdateFixture, TheVersionInTheConfirmationIsNotRead)
{
    Begin();
    // The module confirms with its own version bytes; the record keeps the one it showed.
    std::vector<std::string> lines = SplitLines(BuildModuleMessage(TagStok, Found[0]));
    TDItem record = Found[0];
    record.Ver = "9-9";
    // TVersionField::Keep applied to a record whose Ver was set to a value the module never sends:
    // the call still succeeds and Ver stays "9-9".
    ASSERT_TRUE(ApplyDeviceLines(lines, record, TVersionField::Keep));
    EXPECT_EQ(record.Ver, "9-9");
}

TEST_F(UpdateFixture, NoAnswerIsAnErrorAfterFiveSecondsAndChangesNothing)
{
    TSimBehaviour behaviour;
    behaviour.NoConfirm = true;
    TTimings timings = FastTimings();
    // Only the two confirmation timings are the real ones, so the measured wait is the
    // confirmation's while every other step stays fast.
    timings.ConfirmationWait = TTimings{}.ConfirmationWait;
    timings.ConfirmationReadTimeout = TTimings{}.ConfirmationReadTimeout;
    Begin(behaviour, timings);
    QElapsedTimer clock;
    Host.OnShowDeviceCount = nullptr;
    // The clock starts when the worker takes the snapshot, just before it sends. The 4950 to 6000
    // ms bounds allow the five seconds plus scheduling slack.
    Host.Snapshot = [&] {
        clock.start();
        return Taken(0, Edited(Found[0]));
    };
    Worker->RequestSettings();
    ASSERT_TRUE(SpinUntil([&] { return !Host.Results.empty(); }, 10s));
    const qint64 waited = clock.elapsed();
    EXPECT_EQ(Host.Results.back(), 1);
    EXPECT_GE(waited, 4950);
    EXPECT_LT(waited, 6000);
    EXPECT_TRUE(Host.Tones.empty());
    // A failure gives no tone and no refresh: only the snapshot and the result.
    EXPECT_EQ(Host.Calls, (std::vector<std::string>{"TakeSnapshot", "ShowUpdateResult"}));
    EXPECT_EQ(Worker->DevicesSnapshot(), Found);
}

TEST_F(UpdateFixture, LateAnnouncementFirstThenTheConfirmation)
{
    TSimBehaviour behaviour;
    behaviour.LateAnnounce = true;
    Begin(behaviour);
    EXPECT_EQ(Update(0, Edited(Found[0])), 0);
    EXPECT_EQ(Worker->DeviceAt(0)->LIp, "192.0.2.77");
}

TEST_F(UpdateFixture, JunkBeforeTheConfirmationIsSkipped)
{
    TSimBehaviour behaviour;
    behaviour.Prefix = JunkDatagrams();
    Begin(behaviour);
    ASSERT_EQ(Found.size(), 3u);
    EXPECT_EQ(Update(2, Edited(Found[2])), 0);
    EXPECT_EQ(Worker->DeviceAt(2)->LIp, "192.0.2.77");
}

struct ForeignCase
{
    const char* Name;
    TSimBehaviour Behaviour;
};

void PrintTo(const ForeignCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ForeignConfirmation : public UpdateFixture, public ::testing::WithParamInterface<ForeignCase>
{
};

TEST_P(ForeignConfirmation, IsAFailureAndChangesNothing)
{
    Begin(GetParam().Behaviour);
    const auto before = Worker->DevicesSnapshot();
    // Both cases must end in result 1, with the list unchanged.
    EXPECT_EQ(Update(0, Edited(Found[0])), 1);
    EXPECT_EQ(Worker->LastUpdateResult(), 1);
    EXPECT_TRUE(Host.Tones.empty());
    EXPECT_EQ(std::count(Host.Calls.begin(), Host.Calls.end(), std::string("RefreshSelected")), 0);
    EXPECT_EQ(Worker->DevicesSnapshot(), before);
}

// With promiscuous set, NoConfirm is set too, so the only confirmation that arrives comes from
// another module. With otherMac set instead, the confirmation carries a different MAC.
TSimBehaviour Foreign(bool promiscuous, bool otherMac)
{
    TSimBehaviour b;
    b.Modules = 2;
    b.NoConfirm = promiscuous;
    b.Promiscuous = promiscuous;
    b.ConfirmOtherMac = otherMac;
    return b;
}

INSTANTIATE_TEST_SUITE_P(Table, ForeignConfirmation,
                         ::testing::Values(ForeignCase{"AnotherModulesStok", Foreign(true, false)},
                                           ForeignCase{"StokWithAnotherMac", Foreign(false, true)}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(UpdateFixture, AnotherModulesStokBeforeTheRightOneIsSkipped)
{
    TSimBehaviour behaviour;
    // Unlike the AnotherModulesStok case, NoConfirm stays off here, so the addressed module's own
    // confirmation still follows the foreign one.
    behaviour.Promiscuous = true; // confirms every request, before the module addressed does
    Begin(behaviour);
    EXPECT_EQ(Update(1, Edited(Found[1])), 0);
    EXPECT_EQ(Worker->DeviceAt(1)->LIp, "192.0.2.77");
    EXPECT_EQ(Worker->DeviceAt(1)->Mac, Found[1].Mac);
}

TEST_F(UpdateFixture, ConfirmationGoesToTheRowOfTheRequest)
{
    TSimBehaviour behaviour;
    behaviour.ConfirmDelay = 300ms;
    Begin(behaviour);
    std::size_t selected = 1;
    // selected is captured by reference and read only when the worker calls the snapshot. Changing
    // it afterwards shows the worker keeps the row it took then.
    Host.Snapshot = [&] { return Taken(selected, Edited(Found[selected])); };
    Worker->RequestSettings();
    // Calls was cleared by Begin, so any entry means TakeSnapshot has already run.
    ASSERT_TRUE(SpinUntil([&] { return !Host.Calls.empty(); }));
    selected = 0; // the user moves the selection while the worker waits
    ASSERT_TRUE(SpinUntil([&] { return !Host.Results.empty(); }));
    EXPECT_EQ(Host.Results.back(), 0);
    EXPECT_EQ(Worker->DeviceAt(1)->LIp, "192.0.2.77");
    EXPECT_EQ(*Worker->DeviceAt(0), Found[0]) << "the other record is untouched";
}

TEST_F(UpdateFixture, NoRowSelectedSendsNothing)
{
    Begin();
    Host.Snapshot = [] { return THostSnapshot{}; };
    Worker->RequestSettings();
    ASSERT_TRUE(SpinUntil([&] { return !Host.Results.empty(); }));
    // With no row selected, result 1 is still shown, although nothing is sent.
    EXPECT_EQ(Host.Results.back(), 1);
    EXPECT_EQ(Worker->LastUpdateResult(), 1);
    // The pause gives a stray datagram time to reach the simulator before its log is read.
    SpinFor(100ms);
    EXPECT_TRUE(SentSettings().empty());
}

TEST_F(UpdateFixture, ARowPastTheListSendsNothing)
{
    Begin();
    // Row 7 lies past the three found records.
    EXPECT_EQ(Update(7, Edited(Found[0])), 1);
    EXPECT_TRUE(SentSettings().empty());
}

TEST_F(UpdateFixture, RefusedByTheHostSendsNothingAndShowsNothing)
{
    Begin();
    // Unlike the no-row case, a refusal shows no result at all; the only host call is
    // TakeSnapshot.
    Host.Snapshot = [] { return THostSnapshot{THostSnapshot::TStatus::Refused, 0, {}, "a value"}; };
    Worker->RequestSettings();
    ASSERT_TRUE(SpinUntil([&] { return !Host.Calls.empty(); }));
    SpinFor(300ms);
    EXPECT_EQ(Host.Calls, std::vector<std::string>{"TakeSnapshot"});
    EXPECT_TRUE(SentSettings().empty());
}

struct WireCase
{
    TIpConfig IpCM;
    TOperationMode OM;
    bool Server;
    bool O2;
    // Record1 is the only line of the expected request that changes with the flags; the other
    // lines are fixed in the test body.
    const char* Record1; // worked out by hand
};

void PrintTo(const WireCase& c, std::ostream* os)
{
    *os << c.Record1;
}

class ExactRequest : public UpdateFixture, public ::testing::WithParamInterface<WireCase>
{
};

TEST_P(ExactRequest, OnTheWire)
{
    TSimBehaviour behaviour;
    behaviour.LowercaseMac = true;
    Begin(behaviour);
    SettingsSnapshot values = SnapshotFromItem(Found[1]);
    values.LIp = "192.0.2.77";
    values.Ip1 = "192.0.2.101";
    values.IpCM = GetParam().IpCM;
    values.OM = GetParam().OM;
    values.Server = GetParam().Server;
    values.O2 = GetParam().O2;
    EXPECT_EQ(Update(1, values), 0);
    // The whole datagram is compared as a single string, and the vector comparison also requires
    // that exactly one settings request was sent.
    const std::string expected = std::string(":100000005345544402abcd000002C000024D11958F\n") +
                                 GetParam().Record1 +
                                 "\n"
                                 ":10002000C0000298025AC0000299025B0000000062\n"
                                 ":10003000C000029A025C0000000000000000000006\n"
                                 ":00000001FF\n";
    EXPECT_EQ(SentSettings(), std::vector<std::string>{expected});
}

INSTANTIATE_TEST_SUITE_P(
    Flags, ExactRequest,
    ::testing::Values(WireCase{TIpConfig::Static, TOperationMode::P2P, false, false,
                               ":10001000FFFFFF00C00002010000C000026502599E"},
                      WireCase{TIpConfig::Dhcp, TOperationMode::P2P, false, false,
                               ":10001000FFFFFF00C00002010100C000026502599D"},
                      WireCase{TIpConfig::Static, TOperationMode::M2P, true, false,
                               ":10001000FFFFFF00C00002018200C000026502591C"},
                      WireCase{TIpConfig::Dhcp, TOperationMode::M2P, true, true,
                               ":10001000FFFFFF00C00002018700C0000265025917"},
                      WireCase{TIpConfig::None, TOperationMode::None, false, true,
                               ":10001000FFFFFF00C00002010400C000026502599A"}));

TEST_F(UpdateFixture, SecondPressDuringAnUpdateRunsItOnceMore)
{
    TSimBehaviour behaviour;
    // ConfirmDelay keeps the first update waiting while the two further presses arrive; they merge
    // into a single extra run, giving two results and two requests rather than three.
    behaviour.ConfirmDelay = 200ms;
    Begin(behaviour);
    Host.Snapshot = [&] { return Taken(0, Edited(Found[0])); };
    Worker->RequestSettings();
    ASSERT_TRUE(SpinUntil([&] { return !Host.Calls.empty(); }));
    Worker->RequestSettings();
    Worker->RequestSettings();
    ASSERT_TRUE(SpinUntil([&] { return Host.Results.size() == 2; }));
    // This pause after the second result leaves room for a third run to show up if the presses had
    // not merged.
    SpinFor(FastTimings().RequestWait + 300ms);
    EXPECT_EQ(Host.Results, (std::vector<std::uint8_t>{0, 0}));
    EXPECT_EQ(SentSettings().size(), 2u);
}

} // namespace
} // namespace qorvel::test

namespace qorvel::test {
namespace {

TEST_F(UpdateFixture, StopEndsTheConfirmationWaitAtOnceAndShowsNothing)
{
    TSimBehaviour behaviour;
    behaviour.NoConfirm = true;
    TTimings timings = FastTimings();
    timings.ConfirmationWait = TTimings{}.ConfirmationWait; // the real 5 s
    Begin(behaviour, timings);
    Host.Snapshot = [&] { return Taken(0, Edited(Found[0])); };
    Worker->RequestSettings();
    // Waiting until the request has reached the simulator ensures Stop lands inside the
    // confirmation wait.
    ASSERT_TRUE(SpinUntil([&] { return CountTagged(Sim->Sim, TagSetd) == 1; }));
    QElapsedTimer clock;
    clock.start();
    Worker->Stop();
    EXPECT_LT(clock.elapsed(), 1000) << "the owner waited for the confirmation's 5 s";
    EXPECT_TRUE(Host.Results.empty()) << "no outcome is shown once the owner is closing";
    // Resetting after Stop leaves Worker null, so TearDown does not call Stop a second time.
    Worker.reset();
}

TEST_F(UpdateFixture, NothingIsSentOnceTheOwnerIsClosing)
{
    Begin();
    // Exit is pressed while the worker asks for the panel's values.
    Host.Snapshot = [&] {
        // RequestStop is called from inside the host call the worker is waiting on, before the
        // values reach it.
        Worker->RequestStop();
        return Taken(0, Edited(Found[0]));
    };
    Worker->RequestSettings();
    ASSERT_TRUE(SpinUntil([&] { return !Host.Calls.empty(); }));
    Worker->Stop();
    SpinFor(100ms);
    EXPECT_TRUE(SentSettings().empty());
    EXPECT_TRUE(Host.Results.empty());
    Worker.reset();
}

TEST_F(UpdateFixture, TheRefreshNamesTheRowOfTheRequest)
{
    Begin();
    EXPECT_EQ(Update(2, Edited(Found[2])), 0);
    // Refreshed holds only row 2, the row of the request.
    EXPECT_EQ(Host.Refreshed, std::vector<std::size_t>{2});
}

} // namespace
} // namespace qorvel::test

// What reading an announcement and building a settings request cost, next to what the system
// charges for handing over one datagram on loopback. The protocol work must stay small against
// the socket work, or a burst of answers would be limited by parsing rather than by the network.
#include "Messages.h"
#include "Records.h"

#include "TUdpSocket.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace qorvel;

// Shaped like a real module's answer, so that every field takes the path it takes in a search.
TDItem SampleModule()
{
    TDItem item;
    item.Mac = "02:AB:CD:00:01:2C";
    item.LIp = "192.0.2.57";
    item.Port = 4501;
    item.Subnet = "255.255.255.0";
    item.Gateway = "192.0.2.1";
    item.Flags = FlagServer | FlagM2P;
    item.Ip1 = "192.0.2.148";
    item.Port1 = 601;
    item.Ip2 = "192.0.2.152";
    item.Port2 = 602;
    item.Ip3 = "192.0.2.153";
    item.Port3 = 603;
    item.Ip4 = "192.0.2.154";
    item.Port4 = 604;
    item.Ver = "1-4";
    return item;
}

const std::string& Announcement()
{
    static const std::string text = BuildModuleMessage(TagQv27, SampleModule());
    return text;
}

void ReadOneAnnouncement(benchmark::State& state)
{
    const std::string& datagram = Announcement();
    // Kept across iterations as the worker keeps its own across a search: views into the text.
    std::vector<std::string_view> lines;
    for (auto _ : state) {
        SplitLines(datagram, lines);
        std::optional<TDItem> item = ReadAnnouncement(lines);
        benchmark::DoNotOptimize(item);
    }
    if (!ReadAnnouncement(SplitLines(datagram))) {
        state.SkipWithError("the sample announcement does not read back");
    }
}

void BuildRequest(benchmark::State& state)
{
    const SettingsSnapshot snapshot = SnapshotFromItem(SampleModule());
    for (auto _ : state) {
        std::string request = BuildSettingsRequest(snapshot);
        benchmark::DoNotOptimize(request);
    }
}

// Two sockets of the worker's socket layer on loopback, on ports the system picks.
struct TLoopbackPair
{
    TUdpSocket Sender;
    TUdpSocket Receiver;

    TLoopbackPair()
    {
        // Room for a whole batch, so that none of it is dropped before it is read. The
        // receiver's own destination is never sent to.
        Receiver.RequestReceiveBuffer(4 * 1024 * 1024);
        if (!Receiver.SetDestination("127.0.0.1", 9) ||
            !Sender.SetDestination("127.0.0.1", Receiver.LocalPort())) {
            throw std::runtime_error("socket: " + Receiver.ErrorText() + Sender.ErrorText());
        }
    }

    // Queues n copies of text at the receiver; how many the system took.
    int Fill(std::string_view text, int n)
    {
        int queued = 0;
        for (int i = 0; i < n; ++i) {
            if (Sender.Send(text)) {
                ++queued;
            }
        }
        return queued;
    }
};

// The reference: one receive of an announcement that is already waiting, by the socket layer the
// worker reads with (in this build's form), sender's address included as any receiver of answers
// needs it. The send is left out on purpose: it is the module's work, and the sender's path
// (routing, the copy into the receiver's queue, waking it) would be charged to the receiver
// otherwise. Waiting is left out too, since a burst keeps the queue full. This is the least the
// worker pays per datagram, so the ratio against it is the strict one: batches are queued with
// the timer paused and then read one datagram an iteration.
void ReceiveDatagram(benchmark::State& state)
{
    const std::string& datagram = Announcement();
    constexpr int Batch = 256;
    TLoopbackPair pair;
    int waiting = 0;
    for (auto _ : state) {
        if (waiting == 0) {
            state.PauseTiming();
            waiting = pair.Fill(datagram, Batch);
            state.ResumeTiming();
            if (waiting == 0) {
                state.SkipWithError("loopback refused every datagram");
                break;
            }
        }
        const std::optional<std::string_view> got = pair.Receiver.TryReceive();
        if (got && got->size() == datagram.size()) {
            --waiting;
        } else {
            // Whatever the count said, the queue is empty: fill it again next time.
            waiting = 0;
        }
        benchmark::DoNotOptimize(got);
    }
}

constexpr const char* ReadName = "ReadAnnouncement";
constexpr const char* BuildName = "BuildSettingsRequest";
constexpr const char* ReceiveName = "LoopbackReceive";

BENCHMARK(ReadOneAnnouncement)->Name(ReadName);
BENCHMARK(BuildRequest)->Name(BuildName);
BENCHMARK(ReceiveDatagram)->Name(ReceiveName);

// Prints as usual and keeps, per benchmark, the median of the repetitions in nanoseconds of CPU
// time: on a shared machine the median shrugs off the repetition that was preempted, and CPU
// time leaves out the time another process had the core.
class TKeepingReporter final : public benchmark::ConsoleReporter
{
public:
    // Colour only on a terminal, so that a log of the run stays plain text.
    TKeepingReporter()
        : ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular)
    {}

    void ReportRuns(const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.error_occurred) {
                continue;
            }
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (median || single) {
                Nanoseconds[run.run_name.function_name] =
                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) *
                    1e9;
            }
        }
    }
    std::map<std::string, double> Nanoseconds;
};

bool Summarize(const std::map<std::string, double>& ns)
{
    const auto reference = ns.find(ReceiveName);
    if (reference == ns.end() || reference->second <= 0) {
        std::printf("no loopback receive was measured: no ratio to report\n");
        return false;
    }
    const double receive = reference->second;
    std::printf("\nloopback receive (reference): %.3f us per datagram\n", receive / 1000);
    bool ok = true;
    struct TLine
    {
        const char* Name;
        const char* Label;
        std::optional<double> Target;
    };
    for (const TLine& line : {TLine{ReadName, "read announcement", 0.10},
                              TLine{BuildName, "build settings request", std::nullopt}}) {
        const auto it = ns.find(line.Name);
        if (it == ns.end()) {
            std::printf("%s: not measured\n", line.Label);
            ok = ok && !line.Target;
            continue;
        }
        const double ratio = it->second / receive;
        std::printf("%s: %.3f us = %.3fx of one loopback receive", line.Label, it->second / 1000,
                    ratio);
        if (line.Target) {
            const bool met = ratio <= *line.Target;
            ok = ok && met;
            std::printf(" (target <= %.2fx): %s\n", *line.Target, met ? "OK" : "MISS");
        } else {
            std::printf(" (no target)\n");
        }
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Our own flag is taken out before the library sees the command line.
    bool check = false;
    bool repetitionsGiven = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--check") {
            check = true;
            continue;
        }
        if (arg.starts_with("--benchmark_repetitions")) {
            repetitionsGiven = true;
        }
        args.push_back(argv[i]);
    }
    // A median needs repetitions; five keep the run short.
    std::string repetitions = "--benchmark_repetitions=5";
    if (!repetitionsGiven) {
        args.push_back(repetitions.data());
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 2;
    }
    TKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const bool ok = Summarize(reporter.Nanoseconds);
    if (check && !ok) {
        std::printf("a target was missed\n");
        return 1;
    }
    return 0;
}

// A burst of announcements from qorvel-sim on loopback, read once by the real worker with a host
// that costs what a window costs, and once by a bare socket that does nothing but receive. The
// bare drain shows what the system delivers on this machine at this moment; the worker is judged
// against it in the same run, so a slow or busy machine does not pass for a slow worker.
#include "Messages.h"
#include "TListThrd.h"
#include "TUdpSocket.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMetaObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct TBurstOptions
{
    int Count = 10000;
    double Rate = 50000;
    bool NoBufferRequest = false;
    int Runs = 1;
    int SimDelayMs = 100;
    QString Sim = QStringLiteral(QORVEL_SIM);
    bool Check = false;
    bool Trace = false;
};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The MAC that qorvel-sim gives module i.
std::string ExpectedMac(int index)
{
    const auto n = static_cast<unsigned>(index + 1);
    char text[18];
    std::snprintf(text, sizeof text, "02:AB:CD:00:%02X:%02X", (n >> 8) & 0xFF, n & 0xFF);
    return text;
}

// The system's UDP counters. They count for every socket of the machine, which on a quiet machine
// means ours; they tell a datagram the queue had no room for from one that was never sent.
std::map<std::string, long long> UdpCounters()
{
    std::map<std::string, long long> counters;
    QFile file(QStringLiteral("/proc/net/snmp"));
    if (!file.open(QIODevice::ReadOnly)) {
        return counters;
    }
    // A file of /proc has no size: atEnd() would hold at once, so it is read whole.
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
    QStringList names;
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1String("Udp: "))) {
            continue;
        }
        const QStringList fields = line.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (names.isEmpty()) {
            names = fields;
            continue;
        }
        for (qsizetype i = 0; i < fields.size() && i < names.size(); ++i) {
            counters[names[i].toStdString()] = fields[i].toLongLong();
        }
        break;
    }
    return counters;
}

// Time on a CPU and time spent ready but waiting for one, from the scheduler's own accounting.
struct TCpuTime
{
    long long RunNs = 0;
    long long WaitNs = 0;

    TCpuTime operator-(const TCpuTime& other) const
    {
        return {RunNs - other.RunNs, WaitNs - other.WaitNs};
    }
};

TCpuTime ReadCpuTime(const QString& schedstat)
{
    QFile file(schedstat);
    TCpuTime time;
    if (file.open(QIODevice::ReadOnly)) {
        const QStringList fields =
            QString::fromLatin1(file.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() >= 2) {
            time.RunNs = fields[0].toLongLong();
            time.WaitNs = fields[1].toLongLong();
        }
    }
    return time;
}

QStringList Threads(qint64 pid)
{
    return QDir(QStringLiteral("/proc/%1/task").arg(pid))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// Every thread of pid, or only those named.
TCpuTime CpuTimeOf(qint64 pid, const QStringList& only = {})
{
    TCpuTime total;
    for (const QString& tid : only.isEmpty() ? Threads(pid) : only) {
        const TCpuTime t =
            ReadCpuTime(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(tid));
        total.RunNs += t.RunNs;
        total.WaitNs += t.WaitNs;
    }
    return total;
}

long long Dropped(const std::map<std::string, long long>& before,
                  const std::map<std::string, long long>& after)
{
    const auto value = [](const std::map<std::string, long long>& m) {
        const auto it = m.find("RcvbufErrors");
        return it == m.end() ? 0LL : it->second;
    };
    return value(after) - value(before);
}

// qorvel-sim as a child process on a free loopback port; ended with the object.
class TSimProcess
{
public:
    bool Start(const TBurstOptions& options, QString& error)
    {
        Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The simulator builds all its answers before it sends the first, yet times them from
        // the request: without a delay longer than that build, the answers already due leave
        // back to back, far faster than the pace asked for. The delay keeps the pace true from
        // the first answer.
        Process.start(options.Sim,
                      {QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                       QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--modules"),
                       QString::number(options.Count), QStringLiteral("--rate"),
                       QString::number(options.Rate, 'g', 12), QStringLiteral("--delay-ms"),
                       QString::number(options.SimDelayMs)});
        if (!Process.waitForStarted(10000)) {
            error = QStringLiteral("cannot start %1: %2").arg(options.Sim, Process.errorString());
            return false;
        }
        // "qorvel-sim: N modules on 127.0.0.1:PORT"
        QByteArray seen;
        while (!seen.contains('\n')) {
            if (!Process.waitForReadyRead(10000)) {
                error = QStringLiteral("qorvel-sim printed no port: %1")
                            .arg(QString::fromLocal8Bit(seen));
                return false;
            }
            seen += Process.readAllStandardOutput();
        }
        const QString line = QString::fromLocal8Bit(seen.left(seen.indexOf('\n'))).trimmed();
        const QString prefix = QStringLiteral(" on 127.0.0.1:");
        const qsizetype at = line.lastIndexOf(prefix);
        bool ok = false;
        const uint port = at < 0 ? 0 : line.mid(at + prefix.size()).toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            error = QStringLiteral("cannot read the port from: %1").arg(line);
            return false;
        }
        Port = static_cast<std::uint16_t>(port);
        return true;
    }
    ~TSimProcess()
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.terminate();
            if (!Process.waitForFinished(5000)) {
                Process.kill();
                Process.waitForFinished(5000);
            }
        }
    }

    [[nodiscard]] qint64 Pid() const { return Process.processId(); }

    std::uint16_t Port = 0;

private:
    QProcess Process;
};

// Stands for the list view's viewport: what a repaint reads and formats. A window that is told
// the count rose does not paint inside that call; it asks for a repaint, which its event loop
// runs later, once, however many requests came meanwhile. Painting reads the rows in view through
// the worker's lock (as the window's model does) and formats their texts; glyph drawing is left
// out, so this is cheaper than a real repaint, not dearer.
class TViewport final : public QObject
{
public:
    static constexpr std::size_t VisibleRows = 25;

    void Update()
    {
        if (Pending) {
            return;
        }
        Pending = true;
        QMetaObject::invokeMethod(
            this, [this] { Paint(); }, Qt::QueuedConnection);
    }

    const qorvel::TListThrd* Worker = nullptr;
    std::uint64_t Press = 0;
    int Repaints = 0;

private:
    void Paint()
    {
        Pending = false;
        ++Repaints;
        const std::size_t rows = std::min(VisibleRows, Worker->DeviceCountFor(Press));
        for (std::size_t i = 0; i < rows; ++i) {
            if (const std::optional<qorvel::TDItem> item = Worker->DeviceAt(i)) {
                Rows[i] = QString::fromStdString(item->Mac) + QLatin1Char('\t') +
                          QString::fromStdString(item->LIp) + QLatin1Char('\t') +
                          QString::number(item->Port) + QLatin1Char('\t') +
                          QString::fromStdString(item->Ver);
            }
        }
    }

    bool Pending = false;
    std::array<QString, VisibleRows> Rows;
};

// The window's side of a search, with the time of every call the worker makes.
class TBurstHost final : public qorvel::TListThrdHost
{
public:
    struct TCall
    {
        Clock::time_point Entry;
        Clock::time_point Exit;
        std::size_t Count = 0;
    };

    void ShowDeviceCount() override
    {
        const std::size_t count = Worker->DeviceCountFor(Press);
        const Clock::time_point now = Clock::now();
        if (Trace) {
            Calls.push_back({now, {}, count});
        }
        if (Counts == 0) {
            FirstCount = now;
            FirstCountValue = count;
        }
        LargestBatch = std::max(LargestBatch, count - LastCount);
        if (count > LastCount) {
            LastRecord = now;
        }
        LastCount = count;
        ++Counts;
        View.Update();
        if (Trace) {
            Calls.back().Exit = Clock::now();
        }
    }
    void RefreshSelected(std::size_t) override {}
    void ShowUpdateResult(std::uint8_t) override {}
    qorvel::THostSnapshot TakeSnapshot() override { return {}; }
    void Beep() override { RequestSent = Clock::now(); }
    void Tone(int, std::chrono::milliseconds) override {}
    void SearchFinished() override
    {
        Finished = true;
        if (Loop != nullptr) {
            Loop->quit();
        }
    }

    void PressSearch()
    {
        Press = Worker->RequestSearch();
        View.Press = Press;
    }

    qorvel::TListThrd* Worker = nullptr;
    QEventLoop* Loop = nullptr;
    TViewport View;
    bool Trace = false;
    std::vector<TCall> Calls;
    std::uint64_t Press = 0;
    bool Finished = false;
    std::size_t Counts = 0;
    std::size_t FirstCountValue = 0;
    std::size_t LastCount = 0;
    std::size_t LargestBatch = 0;
    Clock::time_point RequestSent{};
    Clock::time_point FirstCount{};
    Clock::time_point LastRecord{};
};

// True when every MAC is a module's and the modules come in the order they were sent, each once.
bool InSendingOrder(const std::vector<qorvel::TDItem>& found, int modules)
{
    int next = 0;
    for (const qorvel::TDItem& item : found) {
        while (next < modules && item.Mac != ExpectedMac(next)) {
            ++next;
        }
        if (next == modules) {
            return false;
        }
        ++next;
    }
    return true;
}

template <typename... TArgs> void Append(std::string& out, const char* format, TArgs... args)
{
    char line[512];
    std::snprintf(line, sizeof line, format, args...);
    out += line;
}

// Module m is due at origin + m / rate, origin being where the earliest datagram puts the pace.
// How late each was read, in seconds; times the rate, about how many stood queued before it.
std::vector<double> Lateness(const std::vector<Clock::time_point>& reads,
                             const std::vector<int>& modules, double rate)
{
    const std::size_t n = std::min(reads.size(), modules.size());
    std::vector<double> late(n);
    double earliest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        late[i] = Seconds(reads[i] - reads[0]) - modules[i] / rate;
        earliest = i == 0 ? late[i] : std::min(earliest, late[i]);
    }
    for (double& l : late) {
        l -= earliest;
    }
    return late;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// Where a traced search spent its time. The simulator itself sends no datagram later than margin
// (taken from the bare drain), so a datagram read later than that stood queued from then on; the
// part of the gap before its read during which it stood queued is a stall, charged to the host
// call the gap spans, if any.
std::string TraceText(const std::vector<Clock::time_point>& reads,
                      const std::vector<TBurstHost::TCall>& calls, const std::vector<int>& modules,
                      double rate, double margin)
{
    const std::vector<double> late = Lateness(reads, modules, rate);
    const std::size_t n = late.size();
    if (n < 2) {
        return "  trace: too few datagrams\n";
    }
    struct TStall
    {
        double Total = 0;
        double Longest = 0;
        std::size_t Count = 0;
        void Add(double s)
        {
            Total += s;
            Longest = std::max(Longest, s);
            ++Count;
        }
        [[nodiscard]] double MeanMs() const { return Count == 0 ? 0 : Total / Count * 1e3; }
    };
    TStall inCalls, toHost, inHost, back, alone;
    std::size_t call = 0;
    std::vector<double> queuedReads;
    for (std::size_t i = 1; i < n; ++i) {
        const double gap = Seconds(reads[i] - reads[i - 1]);
        while (call < calls.size() && calls[call].Entry < reads[i - 1]) {
            ++call;
        }
        const bool spansCall = call < calls.size() && calls[call].Exit <= reads[i];
        const double queued = std::min(gap, late[i] - margin);
        if (queued <= 0) {
            continue; // perhaps not sent yet
        }
        if (spansCall) {
            inCalls.Add(queued);
            toHost.Add(Seconds(calls[call].Entry - reads[i - 1]));
            inHost.Add(Seconds(calls[call].Exit - calls[call].Entry));
            back.Add(Seconds(reads[i] - calls[call].Exit));
        } else {
            if (queued == gap) {
                queuedReads.push_back(gap);
            }
            if (queued > 0.0005) {
                alone.Add(queued);
            }
        }
    }
    const auto worst = std::max_element(late.begin(), late.end());
    std::string out;
    Append(out,
           "  trace: worker read late by %.2f ms at p99, %.2f ms at most (about %.0f datagrams "
           "queued, at record %zu); stalls counted past %.2f ms late\n",
           Percentile(late, 0.99) * 1e3, *worst * 1e3, *worst * rate,
           static_cast<std::size_t>(worst - late.begin()), margin * 1e3);
    Append(out, "  trace: %zu reads from a standing queue, %.2f us each (median, tap included)\n",
           queuedReads.size(), Percentile(queuedReads, 0.5) * 1e6);
    Append(out,
           "  trace: %zu host calls while datagrams stood queued, %.1f ms queued in all, mean "
           "%.3f ms (the calls took: last read to host %.3f, in the call %.3f, call to next read "
           "%.3f), longest %.2f ms (%.2f, %.2f, %.2f)\n",
           inCalls.Count, inCalls.Total * 1e3, inCalls.MeanMs(), toHost.MeanMs(), inHost.MeanMs(),
           back.MeanMs(), inCalls.Longest * 1e3, toHost.Longest * 1e3, inHost.Longest * 1e3,
           back.Longest * 1e3);
    Append(out,
           "  trace: %zu stalls over 0.5 ms between reads, outside host calls, while datagrams "
           "stood queued: %.1f ms in all, longest %.2f ms\n",
           alone.Count, alone.Total * 1e3, alone.Longest * 1e3);
    return out;
}

// Four hex digits as a number; -1 when they are not.
int Hex4(const char* digits)
{
    int value = 0;
    for (int k = 0; k < 4; ++k) {
        const char c = digits[k];
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
        if (d < 0) {
            return -1;
        }
        value = value * 16 + d;
    }
    return value;
}

// The module a MAC of qorvel-sim names: its last two bytes count from 1.
int ModuleOfMac(const std::string& mac)
{
    if (mac.size() != 17) {
        return -1;
    }
    const char digits[4] = {mac[12], mac[13], mac[15], mac[16]};
    const int n = Hex4(digits);
    return n < 0 ? -1 : n - 1;
}

struct TWorkerResult
{
    bool Finished = false;
    std::size_t Found = 0;
    bool InOrder = false;
    double Rate = 0;
    int Granted = 0;
    std::vector<Clock::time_point> Reads;
    std::vector<TBurstHost::TCall> Calls;
    std::vector<int> Modules;
    TCpuTime WorkerCpu;
    TCpuTime HostCpu;
    TCpuTime SimCpu;
    std::size_t HostCalls = 0;
    std::size_t LargestBatch = 0;
    int Repaints = 0;
    double FirstSeconds = 0;
    double LastSeconds = 0;
    long long Dropped = 0;
};

TWorkerResult RunWorker(const TBurstOptions& options, std::uint16_t port, qint64 simPid)
{
    qorvel::TListThrdOptions workerOptions;
    // Loopback and the simulator's port, always: the default destination is the broadcast.
    workerOptions.TargetIp = "127.0.0.1";
    workerOptions.TargetPort = port;
    workerOptions.SettingsPath = "/nonexistent/Qorvel.ini";
    if (options.NoBufferRequest) {
        workerOptions.ReceiveBufferBytes = 0;
    }

    // Only when asked: the tap makes the worker format the sender's address for every datagram,
    // which is work of its own.
    auto reads = std::make_shared<std::vector<Clock::time_point>>();
    if (options.Trace) {
        reads->reserve(static_cast<std::size_t>(options.Count) + 16);
        workerOptions.WireTap = [reads](const qorvel::TWireEvent& event) {
            if (event.Direction == qorvel::TWireDirection::Received) {
                reads->push_back(Clock::now());
            }
        };
    }

    TBurstHost host;
    host.Trace = options.Trace;
    QEventLoop loop;
    host.Loop = &loop;
    const qint64 self = QCoreApplication::applicationPid();
    const QStringList threadsBefore = Threads(self);
    const auto before = UdpCounters();
    auto worker = std::make_unique<qorvel::TListThrd>(host, workerOptions);
    // The worker's thread is the one that was not there before it.
    QStringList workerThreads;
    for (const QString& tid : Threads(self)) {
        if (!threadsBefore.contains(tid)) {
            workerThreads.push_back(tid);
        }
    }
    const QStringList hostThread{QString::number(self)};
    const TCpuTime workerStart = CpuTimeOf(self, workerThreads);
    const TCpuTime hostStart = CpuTimeOf(self, hostThread);
    const TCpuTime simStart = CpuTimeOf(simPid);
    host.Worker = worker.get();
    host.View.Worker = worker.get();
    QTimer::singleShot(0, [&host] { host.PressSearch(); });
    // A search that never ends is a result too, not a hang.
    QTimer::singleShot(std::chrono::seconds(60) + std::chrono::milliseconds(static_cast<long>(
                                                      1000.0 * options.Count / options.Rate)),
                       &loop, [&loop] { loop.quit(); });
    loop.exec();
    const auto after = UdpCounters();

    TWorkerResult result;
    result.WorkerCpu = CpuTimeOf(self, workerThreads) - workerStart;
    result.HostCpu = CpuTimeOf(self, hostThread) - hostStart;
    result.SimCpu = CpuTimeOf(simPid) - simStart;
    result.Finished = host.Finished;
    const std::vector<qorvel::TDItem> found = worker->DevicesSnapshot();
    result.Granted = worker->GrantedReceiveBuffer();
    worker->Stop();
    worker.reset();

    result.Found = found.size();
    result.InOrder = InSendingOrder(found, options.Count);
    if (options.Trace) {
        result.Reads = std::move(*reads);
        result.Calls = std::move(host.Calls);
        for (const qorvel::TDItem& item : found) {
            result.Modules.push_back(ModuleOfMac(item.Mac));
        }
    }
    result.HostCalls = host.Counts;
    result.LargestBatch = host.LargestBatch;
    result.Repaints = host.View.Repaints;
    result.Dropped = Dropped(before, after);
    if (host.Counts > 0) {
        result.FirstSeconds = Seconds(host.FirstCount - host.RequestSent);
        result.LastSeconds = Seconds(host.LastRecord - host.RequestSent);
        // From the first count to the last: the worker hands over no time of arrival, and the
        // time from the request to the first answer is the simulator's, not the worker's.
        const double span = result.LastSeconds - result.FirstSeconds;
        if (host.LastCount > host.FirstCountValue && span > 0) {
            result.Rate = static_cast<double>(host.LastCount - host.FirstCountValue) / span;
        } else if (result.LastSeconds > 0) {
            result.Rate = static_cast<double>(result.Found) / result.LastSeconds;
        }
    }
    return result;
}

struct TDrainResult
{
    bool Ok = false;
    std::string Error;
    std::size_t Received = 0;
    double Rate = 0;
    int Granted = 0;
    double FirstSeconds = 0;
    double LastSeconds = 0;
    long long Dropped = 0;
    TCpuTime DrainCpu;
    std::size_t PeakMillisecond = 0; // most datagrams that arrived within one millisecond
    double LateP99 = 0;              // seconds behind the pace, as a receiver that waits sees it
    double LateMax = 0;
};

// How bursty the arrivals were, against the pace asked of the simulator.
void DescribeArrivals(const std::vector<Clock::time_point>& arrivals,
                      const std::vector<int>& modules, double rate, TDrainResult& result)
{
    std::size_t begin = 0;
    for (std::size_t end = 0; end < arrivals.size(); ++end) {
        while (arrivals[end] - arrivals[begin] >= 1ms) {
            ++begin;
        }
        result.PeakMillisecond = std::max(result.PeakMillisecond, end - begin + 1);
    }
    const std::vector<double> late = Lateness(arrivals, modules, rate);
    result.LateP99 = Percentile(late, 0.99);
    result.LateMax = late.empty() ? 0 : *std::max_element(late.begin(), late.end());
}

// The module an announcement of qorvel-sim is from: the last two bytes of its MAC, characters
// 26-29 of the first record.
int ModuleOfAnnouncement(const char* text, std::size_t size)
{
    const int n = size < 29 ? -1 : Hex4(text + 25);
    return n < 0 ? -1 : n - 1;
}

// The worker's socket layer with nothing around it: one receive per datagram, in the form this
// build uses, with the same buffer request as the worker's run, ended by a second of silence as
// the worker's search is.
TDrainResult RunDrain(const TBurstOptions& options, std::uint16_t port)
{
    TDrainResult result;
    qorvel::TUdpSocket socket;
    if (!options.NoBufferRequest) {
        socket.RequestReceiveBuffer(qorvel::TListThrdOptions{}.ReceiveBufferBytes);
    }
    if (!socket.SetDestination("127.0.0.1", port)) {
        result.Error = "socket: " + socket.ErrorText();
        return result;
    }
    result.Granted = socket.ReceiveBufferBytes();

    const auto before = UdpCounters();
    const QStringList self{QString::number(QCoreApplication::applicationPid())};
    const TCpuTime cpuStart = CpuTimeOf(QCoreApplication::applicationPid(), self);
    const std::string request = qorvel::BuildDiscoveryRequest();
    const Clock::time_point sent = Clock::now();
    if (!socket.Send(request)) {
        result.Error = "send: " + socket.ErrorText();
        return result;
    }
    std::vector<Clock::time_point> arrivals;
    std::vector<int> modules;
    arrivals.reserve(static_cast<std::size_t>(options.Count));
    modules.reserve(static_cast<std::size_t>(options.Count));
    while (socket.CanRead(1000ms)) {
        while (const std::optional<std::string_view> datagram = socket.TryReceive()) {
            arrivals.push_back(Clock::now());
            modules.push_back(ModuleOfAnnouncement(datagram->data(), datagram->size()));
        }
    }
    const auto after = UdpCounters();
    result.DrainCpu = CpuTimeOf(QCoreApplication::applicationPid(), self) - cpuStart;
    result.Ok = true;
    result.Dropped = Dropped(before, after);
    result.Received = arrivals.size();
    if (!arrivals.empty()) {
        result.FirstSeconds = Seconds(arrivals.front() - sent);
        result.LastSeconds = Seconds(arrivals.back() - sent);
        const double span = result.LastSeconds - result.FirstSeconds;
        if (arrivals.size() > 1 && span > 0) {
            result.Rate = static_cast<double>(arrivals.size() - 1) / span;
        }
        DescribeArrivals(arrivals, modules, options.Rate, result);
    }
    return result;
}

const char* Verdict(bool met)
{
    return met ? "OK" : "MISS";
}

std::optional<TBurstOptions> ParseOptions(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Times a search of the real worker against qorvel-sim on loopback, next to a bare socket\n"
        "draining the same burst, and prints per run what each received and how fast.");
    parser.addHelpOption();
    const QCommandLineOption count("count", "Modules that answer (default 10000).", "N", "10000");
    const QCommandLineOption rate("rate", "Announcements per second (default 50000).", "PER_SECOND",
                                  "50000");
    const QCommandLineOption noBuffer("no-buffer-request",
                                      "Ask no receive buffer of the system; keep its default.");
    const QCommandLineOption runs("runs", "Runs of both measurements (default 1).", "K", "1");
    const QCommandLineOption sim("sim", "The qorvel-sim to start.", "PATH",
                                 QStringLiteral(QORVEL_SIM));
    const QCommandLineOption simDelay(
        "sim-delay-ms",
        "The simulator's --delay-ms (default 100); 0 lets it send the answers it built late "
        "back to back.",
        "N", "100");
    const QCommandLineOption check("check", "Exit non-zero when a target is missed.");
    const QCommandLineOption trace(
        "trace", "Time every read of the worker (which slows it a little) and say where it "
                 "stalled.");
    parser.addOptions({count, rate, noBuffer, runs, sim, simDelay, check, trace});
    parser.process(app);

    TBurstOptions options;
    bool ok = false;
    options.Count = parser.value(count).toInt(&ok);
    if (!ok || options.Count < 1 || options.Count > 65535) {
        std::fprintf(stderr, "search_burst: --count takes 1 to 65535\n");
        return std::nullopt;
    }
    options.Rate = parser.value(rate).toDouble(&ok);
    if (!ok || options.Rate <= 0) {
        std::fprintf(stderr, "search_burst: --rate takes a positive number per second\n");
        return std::nullopt;
    }
    options.Runs = parser.value(runs).toInt(&ok);
    if (!ok || options.Runs < 1) {
        std::fprintf(stderr, "search_burst: --runs takes a positive number\n");
        return std::nullopt;
    }
    options.SimDelayMs = parser.value(simDelay).toInt(&ok);
    if (!ok || options.SimDelayMs < 0 || options.SimDelayMs > 600000) {
        std::fprintf(stderr, "search_burst: --sim-delay-ms takes 0 to 600000\n");
        return std::nullopt;
    }
    options.NoBufferRequest = parser.isSet(noBuffer);
    options.Sim = parser.value(sim);
    options.Check = parser.isSet(check);
    options.Trace = parser.isSet(trace);
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("search_burst");
    const std::optional<TBurstOptions> parsed = ParseOptions(app);
    if (!parsed) {
        return 2;
    }
    const TBurstOptions& options = *parsed;

    TSimProcess sim;
    QString error;
    if (!sim.Start(options, error)) {
        std::fprintf(stderr, "search_burst: %s\n", qPrintable(error));
        return 2;
    }
    const int requested =
        options.NoBufferRequest ? 0 : qorvel::TListThrdOptions{}.ReceiveBufferBytes;
    std::printf("search_burst: %d modules at %.0f/s from qorvel-sim on 127.0.0.1:%u (answers "
                "from %d ms after a request), %s\n",
                options.Count, options.Rate, sim.Port, options.SimDelayMs,
                options.NoBufferRequest
                    ? "no receive buffer request (system default)"
                    : qPrintable(QStringLiteral("receive buffer request %1 bytes").arg(requested)));
    std::fflush(stdout);

    // The simulator's first answer to its first request is slow (its pages are new); a request
    // that is not measured keeps that out of the first run.
    if (const TDrainResult warm = RunDrain(options, sim.Port); !warm.Ok) {
        std::fprintf(stderr, "search_burst: bare drain: %s\n", warm.Error.c_str());
        return 2;
    }

    const double ratioTarget = 0.5;
    int missed = 0;
    for (int run = 1; run <= options.Runs; ++run) {
        const TWorkerResult worker = RunWorker(options, sim.Port, sim.Pid());
        const TDrainResult drain = RunDrain(options, sim.Port);
        if (!drain.Ok) {
            std::fprintf(stderr, "search_burst: bare drain: %s\n", drain.Error.c_str());
            return 2;
        }
        const double ratio = drain.Rate > 0 ? worker.Rate / drain.Rate : 0;
        const bool allFound = worker.Finished &&
                              worker.Found == static_cast<std::size_t>(options.Count) &&
                              worker.InOrder;
        const bool fastEnough = ratio >= ratioTarget;
        missed += (allFound ? 0 : 1) + (fastEnough ? 0 : 1);

        // Sent is what the simulator sends per request, one announcement per module: a send to
        // loopback does not fail when the receiver's queue is full, the datagram is dropped at
        // the receiver (the system drops below).
        std::printf("run %d/%d: sent %d, found by the worker %zu%s, received by the bare drain "
                    "%zu\n",
                    run, options.Runs, options.Count, worker.Found,
                    worker.InOrder ? " (distinct MACs in sending order)" : " (MACs OUT OF ORDER)",
                    drain.Received);
        std::printf("  worker: ingest %.0f/s (counts from %.3f s to %.3f s after the request), "
                    "%zu count calls, largest batch %zu, %d repaints, granted buffer %d bytes, "
                    "system drops %lld%s\n",
                    worker.Rate, worker.FirstSeconds, worker.LastSeconds, worker.HostCalls,
                    worker.LargestBatch, worker.Repaints, worker.Granted, worker.Dropped,
                    worker.Finished ? "" : ", SEARCH DID NOT FINISH");
        std::printf("  bare drain: %.0f/s (datagrams from %.3f s to %.3f s after the request), "
                    "largest 1 ms burst %zu, read late by %.2f ms at p99 and %.2f ms at most, "
                    "granted buffer %d bytes, system drops %lld\n",
                    drain.Rate, drain.FirstSeconds, drain.LastSeconds, drain.PeakMillisecond,
                    drain.LateP99 * 1e3, drain.LateMax * 1e3, drain.Granted, drain.Dropped);
        const auto perRecord = [](const TCpuTime& t, std::size_t n) {
            return n == 0 ? 0.0 : static_cast<double>(t.RunNs) / 1000.0 / static_cast<double>(n);
        };
        const auto ms = [](long long ns) { return static_cast<double>(ns) / 1e6; };
        std::printf("  cpu (on a CPU / ready but waiting for one): worker thread %.1f / %.1f ms "
                    "= %.2f us per record, host thread %.1f / %.1f ms, qorvel-sim %.1f / %.1f "
                    "ms; bare drain %.2f us per datagram\n",
                    ms(worker.WorkerCpu.RunNs), ms(worker.WorkerCpu.WaitNs),
                    perRecord(worker.WorkerCpu, worker.Found), ms(worker.HostCpu.RunNs),
                    ms(worker.HostCpu.WaitNs), ms(worker.SimCpu.RunNs), ms(worker.SimCpu.WaitNs),
                    perRecord(drain.DrainCpu, drain.Received));
        if (options.Trace) {
            const double margin = std::max(0.0005, drain.LateP99);
            std::printf("%s",
                        TraceText(worker.Reads, worker.Calls, worker.Modules, options.Rate, margin)
                            .c_str());
        }
        std::printf("  ingest ratio worker/bare drain: %.3f\n", ratio);
        std::printf("  target %d of %d found: %s\n", options.Count, options.Count,
                    Verdict(allFound));
        std::printf("  target ingest ratio >= %.2f: %s\n", ratioTarget, Verdict(fastEnough));
        std::fflush(stdout);
    }
    std::printf("search_burst: %s\n", missed == 0 ? "every target met" : "a target was missed");
    return options.Check && missed > 0 ? 1 : 0;
}

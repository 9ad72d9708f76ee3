#include "TListThrd.h"

#include "Records.h"
#include "TUdpSocket.h"

#include <QtGlobal>

#include <chrono>
#include <set>

namespace qorvel {
namespace {

// How many waiting datagrams are read before the terminate flag and the count are looked at.
constexpr std::size_t MaxBatch = 512;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string Plural(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

TListThrd::TListThrd(TListThrdHost& host, TListThrdOptions options)
    : Host(host), Options(std::move(options))
{
    start();
}

TListThrd::~TListThrd()
{
    Stop();
}

std::uint64_t TListThrd::RequestSearch()
{
    // The press is counted together with the event, so the search that takes the event is the
    // one credited with it (see Execute).
    std::uint64_t press = 0;
    Hub.Update([&] {
        press = ++SearchPresses;
        SearchEvent.SetLocked();
    });
    return press;
}

void TListThrd::RequestSettings()
{
    SettingsEvent.Set();
}

void TListThrd::RequestStop()
{
    requestInterruption();
    Hub.Wake();
}

void TListThrd::Stop()
{
    if (Caller.InCall()) {
        // The worker waits for this very call to return, and this call would wait for the worker.
        qFatal("TListThrd::Stop() called from inside a host call");
    }
    RequestStop();
    Caller.ServeUntilFinished();
    wait();
}

std::size_t TListThrd::DeviceCountFor(std::uint64_t press) const
{
    const std::lock_guard lock(DevicesMutex);
    return Devices && DevicesPress >= press ? Devices->Count() : 0;
}

std::optional<TDItem> TListThrd::DeviceAt(std::size_t index) const
{
    const std::lock_guard lock(DevicesMutex);
    if (!Devices || index >= Devices->Count()) {
        return std::nullopt;
    }
    return Devices->Item(index);
}

std::vector<TDItem> TListThrd::DevicesSnapshot() const
{
    const std::lock_guard lock(DevicesMutex);
    std::vector<TDItem> items;
    if (Devices) {
        items.reserve(Devices->Count());
        for (std::size_t i = 0; i < Devices->Count(); ++i) {
            items.push_back(Devices->Item(i));
        }
    }
    return items;
}

TTargetSettings TListThrd::Target() const
{
    const std::lock_guard lock(TargetMutex);
    return TargetSettings;
}

TSearchStats TListThrd::LastSearchStats() const
{
    const std::lock_guard lock(StatsMutex);
    return PublishedStats;
}

TTargetSettings TListThrd::ResolveTarget(const TListThrdOptions& options)
{
    TTargetSettings settings = ReadSettingsFile(options.SettingsPath);
    if (options.TargetIp) {
        settings.Ip = *options.TargetIp;
    }
    if (options.TargetPort) {
        settings.Port = *options.TargetPort;
    }
    if (options.AllAdapters) {
        settings.AllAdapters = *options.AllAdapters;
    }
    return settings;
}

std::vector<std::optional<TAdapter>> TListThrd::WaysOut(const TTargetSettings& target)
{
    std::vector<std::optional<TAdapter>> ways;
    if (target.AllAdapters &&
        QHostAddress(QString::fromStdString(target.Ip)) == QHostAddress(QHostAddress::Broadcast)) {
        for (TAdapter& adapter : BroadcastAdapters()) {
            ways.emplace_back(std::move(adapter));
        }
    }
    if (ways.empty()) {
        ways.emplace_back(std::nullopt);
    }
    return ways;
}

void TListThrd::Execute()
{
    struct TFinishGuard
    {
        TSyncCall& Caller;
        ~TFinishGuard() { Caller.Finish(); }
    } finish{Caller};

    {
        const TTargetSettings settings = ResolveTarget(Options);
        const std::lock_guard lock(TargetMutex);
        TargetSettings = settings;
    }

    for (;;) {
        std::uint64_t press = 0;
        const TWaitResult woke = WaitForEither(
            SearchEvent, SettingsEvent, Options.Timings.RequestWait,
            [this] { return Terminated(); },
            [&](TWaitResult taken) {
                if (taken == TWaitResult::First) {
                    press = SearchPresses;
                }
            });
        if (woke == TWaitResult::First) {
            Search(press);
        } else if (woke == TWaitResult::Second) {
            Update();
        }
        if (Terminated()) {
            break;
        }
    }

    {
        const std::lock_guard lock(DevicesMutex);
        FreeDevices(Devices);
    }
    Lines.clear();
}

bool TListThrd::CanRead(TUdpSocket& socket, milliseconds timeout)
{
    const Clock::time_point until = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
        if (socket.CanRead(std::clamp(left, milliseconds(0), Options.Timings.TerminateCheck))) {
            return true;
        }
        if (Terminated() || socket.LastError() != 0 || Clock::now() >= until) {
            return false;
        }
    }
}

void TListThrd::Wire(TWireDirection direction, const TUdpSocket& socket, std::string_view datagram,
                     const std::string& adapter) const
{
    if (Options.WireTap) {
        Options.WireTap(
            {direction,
             direction == TWireDirection::Sent ? socket.Destination() : socket.LastPeer(), adapter,
             datagram});
    }
}

void TListThrd::Note(const std::string& text) const
{
    if (Options.WireTap) {
        Options.WireTap({TWireDirection::Note, {}, {}, text});
    }
}

bool TListThrd::SendRequest(TUdpSocket& socket, const std::string& request,
                            const std::vector<std::optional<TAdapter>>& ways)
{
    const TTargetSettings target = Target();
    socket.RequestReceiveBuffer(Options.ReceiveBufferBytes);
    if (!socket.SetDestination(target.Ip, target.Port)) {
        const std::string reason = socket.ErrorText();
        Notify([&] { Host.ShowDestinationError(reason); });
        return false;
    }
    GrantedBuffer = socket.ReceiveBufferBytes();
    std::size_t sent = 0;
    for (const std::optional<TAdapter>& way : ways) {
        if (Terminated()) {
            break; // nothing is sent once the owner is closing
        }
        const std::string by = way ? way->Name + " (" + way->Address + ")" : std::string();
        Wire(TWireDirection::Sent, socket, request, by);
        const bool ok = way ? socket.SendVia(request, way->Index) : socket.Send(request);
        if (ok) {
            ++sent;
        } else if (!by.empty()) {
            // One adapter that cannot send costs only its own modules.
            Note("could not send by " + by + ": " + socket.ErrorText());
        }
    }
    if (sent > 0) {
        socket.ClearError();
    } else if (!Terminated()) {
        const std::string reason =
            "cannot send to " + socket.Destination() + ": " + socket.ErrorText();
        Notify([&] { Host.ShowDestinationError(reason); });
    }
    return sent > 0;
}

void TListThrd::Search(std::uint64_t press)
{
    if (Options.AfterSearchTaken) {
        Options.AfterSearchTaken();
    }
    TUdpSocket socket;
    {
        const std::lock_guard lock(DevicesMutex);
        FreeDevices(Devices);
        Devices = std::make_unique<TDList>();
        DevicesPress = press;
    }
    Stats = {};
    const std::vector<std::optional<TAdapter>> ways = WaysOut(Target());
    // The same module heard through two adapters on one LAN is one module; a request that went
    // one way keeps every answer, as a module that answers twice is listed twice.
    const bool oneEachMac = ways.size() > 1;
    std::set<std::array<std::uint8_t, 6>> macsSeen;
    std::set<std::string> damagedMacsSeen;

    const std::string request = BuildDiscoveryRequest();
    if (SendRequest(socket, request, ways)) {
        NotifyReading(socket, [this] { Host.Beep(); });
    }

    // The search lasts until AnnouncementWait passes without a datagram. Records are counted
    // once the datagrams already waiting are read, and while more keep coming, at most once per
    // CountInterval; every record is in the list before its count is raised.
    const TTimings& timing = Options.Timings;
    Clock::time_point lastDatagram = Clock::now();
    Clock::time_point lastCount = lastDatagram - timing.CountInterval;
    bool uncounted = false;
    bool counted = false;
    const auto count = [&] {
        NotifyReading(socket, [this] { Host.ShowDeviceCount(); });
        uncounted = false;
        counted = true;
        lastCount = Clock::now();
    };
    const auto keep = [&](TDItem& item) {
        if (oneEachMac) {
            const auto mac = ParseMac(item.Mac);
            const bool repeated =
                mac ? !macsSeen.insert(*mac).second : !damagedMacsSeen.insert(item.Mac).second;
            if (repeated) {
                ++Stats.RepeatedMacs;
                return;
            }
        }
        const std::lock_guard lock(DevicesMutex);
        if (Devices->Count() >= Options.MaxSearchRecords) {
            ++Stats.DroppedRecords;
            return;
        }
        Devices->Append(std::make_unique<TDItem>(std::move(item)));
        uncounted = true;
    };
    while (!Terminated() && socket.LastError() == 0) {
        Clock::time_point until = lastDatagram + timing.AnnouncementWait;
        if (uncounted) {
            until = std::min(until, lastCount + timing.CountInterval);
        }
        if (Backlog.empty() &&
            !CanRead(socket, std::chrono::ceil<milliseconds>(until - Clock::now()))) {
            if (uncounted) {
                count();
                continue;
            }
            if (Clock::now() >= lastDatagram + timing.AnnouncementWait) {
                break;
            }
            continue;
        }
        std::size_t read = 0;
        while (read < MaxBatch && !Terminated()) {
            if (!Backlog.empty()) {
                Reply = std::move(Backlog.front());
                Backlog.pop_front();
                BacklogBytes -= Reply.size() + BacklogEntryBytes;
            } else {
                const std::optional<std::string_view> datagram =
                    read == 0 ? socket.Receive(timing.ReadTimeout) : socket.TryReceive();
                if (!datagram) {
                    break;
                }
                Reply.assign(*datagram);
                Wire(TWireDirection::Received, socket, Reply);
            }
            ++read;
            lastDatagram = Clock::now();
            SplitLines(Reply, Lines);
            if (std::optional<TDItem> item = ReadAnnouncement(Lines)) {
                keep(*item);
            }
        }
        if (uncounted && Clock::now() - lastCount >= timing.CountInterval) {
            count();
        }
    }
    // Also when nothing was found: whatever the owner shows is brought to this list.
    if (uncounted || !counted) {
        count();
    }
    Backlog.clear();
    BacklogBytes = 0;
    socket.CloseSocket();
    if (Stats.DroppedDatagrams > 0) {
        Note("dropped " + Plural(Stats.DroppedDatagrams, "datagram", "datagrams") +
             " that came while the host was busy: more than " +
             std::to_string(Options.MaxBacklogBytes) + " bytes were waiting");
    }
    if (Stats.DroppedRecords > 0) {
        Note("dropped " + Plural(Stats.DroppedRecords, "announcement", "announcements") +
             " past the " + std::to_string(Options.MaxSearchRecords) + " records of one search");
    }
    if (Stats.RepeatedMacs > 0) {
        Note("listed once " + Plural(Stats.RepeatedMacs, "module", "modules") +
             " heard again through another adapter");
    }
    {
        const std::lock_guard lock(StatsMutex);
        PublishedStats = Stats;
    }
    Notify([this] { Host.SearchFinished(); });
    Pause();
}

void TListThrd::Update()
{
    TUdpSocket socket;
    WriteSettings(socket);
    socket.CloseSocket();
    Pause();
}

void TListThrd::WriteSettings(TUdpSocket& socket)
{
    THostSnapshot snapshot;
    Notify([&] { snapshot = Host.TakeSnapshot(); });

    // Once the owner is closing nothing is sent and no outcome is shown.
    const auto fail = [&] {
        UpdateResult = 1;
        if (!Terminated()) {
            Notify([this] { Host.ShowUpdateResult(1); });
        }
    };

    if (snapshot.Status == THostSnapshot::TStatus::Refused || Terminated()) {
        return;
    }
    std::optional<TDItem> target;
    if (snapshot.Status == THostSnapshot::TStatus::Taken) {
        target = DeviceAt(snapshot.Row);
    }
    if (!target) {
        // Nothing is selected: there is no module to address.
        fail();
        return;
    }

    SettingsSnapshot values = snapshot.Values;
    values.Mac = target->Mac;
    // A send error is not reported by itself: the missing confirmation reports it.
    SendRequest(socket, BuildSettingsRequest(values), WaysOut(Target()));

    // The confirmation is the first "STOK" of four lines from the module addressed; anything
    // else that arrives meanwhile (a late announcement, another module's confirmation) is
    // skipped.
    const TTimings& timing = Options.Timings;
    const Clock::time_point deadline = Clock::now() + timing.ConfirmationWait;
    std::optional<TDItem> confirmed;
    while (!confirmed && !Terminated()) {
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !CanRead(socket, left)) {
            break;
        }
        const std::optional<std::string_view> datagram =
            socket.Receive(timing.ConfirmationReadTimeout);
        if (!datagram) {
            break;
        }
        Reply.assign(*datagram);
        Wire(TWireDirection::Received, socket, Reply);
        SplitLines(Reply, Lines);
        std::optional<TDItem> reply = ReadConfirmation(Lines);
        if (reply && MacEquals(reply->Mac, values.Mac)) {
            confirmed = std::move(reply);
        }
    }

    if (!confirmed) {
        fail();
        return;
    }
    Notify([this, &timing] { Host.Tone(timing.ToneHz, timing.ToneLength); });
    UpdateResult = 0;
    {
        // The record the request was for, whatever is selected by now.
        const std::lock_guard lock(DevicesMutex);
        if (Devices && snapshot.Row < Devices->Count()) {
            TDItem& record = Devices->Item(snapshot.Row);
            confirmed->Ver = record.Ver;
            record = std::move(*confirmed);
        }
    }
    if (!Terminated()) {
        Notify([this, &snapshot] { Host.RefreshSelected(snapshot.Row); });
        Notify([this] { Host.ShowUpdateResult(0); });
    }
}

void TListThrd::NotifyReading(TUdpSocket& socket, const std::function<void()>& call)
{
    // The answers keep coming while the host runs the call: they are read into the backlog, in
    // order, and handled once the call has returned, as if the socket's buffer were larger. What
    // does not fit is read and dropped, so a flood costs neither memory nor the datagrams that
    // come after it.
    Caller.Call(call, [&] {
        for (std::size_t read = 0; read < MaxBatch; ++read) {
            const std::optional<std::string_view> datagram = socket.TryReceive();
            if (!datagram) {
                break;
            }
            const std::size_t cost = datagram->size() + BacklogEntryBytes;
            Wire(TWireDirection::Received, socket, *datagram);
            if (BacklogBytes + cost > Options.MaxBacklogBytes) {
                ++Stats.DroppedDatagrams;
                continue;
            }
            Backlog.emplace_back(*datagram);
            BacklogBytes += cost;
            Stats.PeakBacklogBytes = std::max(Stats.PeakBacklogBytes, BacklogBytes);
        }
    });
}

void TListThrd::Pause()
{
    // Only the terminate flag cuts the pause short: nothing is sent after it anyway.
    Hub.WaitUntil(Options.Timings.Pause, [this] { return Terminated(); });
}

} // namespace qorvel

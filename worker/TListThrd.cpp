#include "TListThrd.h"

#include "Records.h"
#include "TUdpSocket.h"

#include <chrono>

namespace qorvel {
namespace {

// How many waiting datagrams are read before the terminate flag and the count are looked at.
constexpr std::size_t MaxBatch = 512;

// Datagrams kept while the host runs a call: far more than a socket's default buffer holds,
// and a bound on what a flood can cost while the window is busy.
constexpr std::size_t MaxBacklog = 65536;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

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
    std::uint64_t press = 0;
    {
        const std::lock_guard lock(DevicesMutex);
        press = ++SearchPresses;
    }
    SearchEvent.Set();
    return press;
}

void TListThrd::RequestSettings()
{
    SettingsEvent.Set();
}

void TListThrd::Stop()
{
    requestInterruption();
    Hub.Wake();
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
    return {TargetIp, TargetPort};
}

void TListThrd::Execute()
{
    struct TFinishGuard
    {
        TSyncCall& Caller;
        ~TFinishGuard() { Caller.Finish(); }
    } finish{Caller};

    TTargetSettings settings = ReadSettingsFile(Options.SettingsPath);
    if (Options.TargetIp) {
        settings.Ip = *Options.TargetIp;
    }
    if (Options.TargetPort) {
        settings.Port = *Options.TargetPort;
    }
    {
        const std::lock_guard lock(TargetMutex);
        TargetIp = settings.Ip;
        TargetPort = settings.Port;
    }

    for (;;) {
        const TWaitResult woke =
            WaitForEither(SearchEvent, SettingsEvent, Options.Timings.RequestWait,
                          [this] { return Terminated(); });
        if (woke == TWaitResult::First) {
            Search();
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

void TListThrd::OpenSocket(TUdpSocket& socket)
{
    socket.EnableBroadcast();
    socket.RequestReceiveBuffer(Options.ReceiveBufferBytes);
    const TTargetSettings target = Target();
    socket.SetDestination(target.Ip, target.Port);
    GrantedBuffer = socket.ReceiveBufferBytes();
}

void TListThrd::Wire(TWireDirection direction, const TUdpSocket& socket,
                     std::string_view datagram) const
{
    if (Options.WireTap) {
        Options.WireTap(
            direction, direction == TWireDirection::Sent ? socket.Destination() : socket.LastPeer(),
            datagram);
    }
}

void TListThrd::Search()
{
    TUdpSocket socket;
    {
        const std::lock_guard lock(DevicesMutex);
        FreeDevices(Devices);
        Devices = std::make_unique<TDList>();
        DevicesPress = SearchPresses;
    }
    OpenSocket(socket);

    const std::string request = BuildDiscoveryRequest();
    Wire(TWireDirection::Sent, socket, request);
    if (socket.Send(request) && socket.LastError() == 0) {
        NotifyReading(socket, [this] { Host.Beep(); });
    }

    // The search lasts until AnnouncementWait passes without a datagram. Records are counted
    // once the datagrams already waiting are read, and while more keep coming, at most once per
    // CountInterval; every record is in the list before its count is raised.
    const TTimings& timing = Options.Timings;
    Clock::time_point lastDatagram = Clock::now();
    Clock::time_point lastCount = lastDatagram - timing.CountInterval;
    bool uncounted = false;
    const auto count = [&] {
        NotifyReading(socket, [this] { Host.ShowDeviceCount(); });
        uncounted = false;
        lastCount = Clock::now();
    };
    while (!Terminated()) {
        Clock::time_point until = lastDatagram + timing.AnnouncementWait;
        if (uncounted) {
            until = std::min(until, lastCount + timing.CountInterval);
        }
        if (Backlog.empty() &&
            !socket.CanRead(std::chrono::ceil<milliseconds>(until - Clock::now()))) {
            if (uncounted) {
                count();
                continue;
            }
            if (Clock::now() >= lastDatagram + timing.AnnouncementWait || socket.LastError() != 0) {
                break;
            }
            continue;
        }
        std::size_t read = 0;
        while (read < MaxBatch && !Terminated()) {
            if (!Backlog.empty()) {
                Reply = std::move(Backlog.front());
                Backlog.pop_front();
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
                const std::lock_guard lock(DevicesMutex);
                Devices->Append(std::make_unique<TDItem>(std::move(*item)));
                uncounted = true;
            }
        }
        if (read == 0 && socket.LastError() != 0) {
            break; // readable but unreadable: the socket failed
        }
        if (uncounted && Clock::now() - lastCount >= timing.CountInterval) {
            count();
        }
    }
    if (uncounted) {
        count();
    }
    Backlog.clear();
    socket.CloseSocket();
    Notify([this] { Host.SearchFinished(); });
    Pause();
}

void TListThrd::Update()
{
    TUdpSocket socket;
    OpenSocket(socket);
    WriteSettings(socket);
    socket.CloseSocket();
    Pause();
}

void TListThrd::WriteSettings(TUdpSocket& socket)
{
    THostSnapshot snapshot;
    Notify([&] { snapshot = Host.TakeSnapshot(); });

    const auto fail = [&] {
        UpdateResult = 1;
        Notify([this] { Host.ShowUpdateResult(1); });
    };

    if (snapshot.Status == THostSnapshot::TStatus::Refused) {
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
    const std::string request = BuildSettingsRequest(values);
    Wire(TWireDirection::Sent, socket, request);
    socket.Send(request);

    // The confirmation is the first "STOK" of four lines from the module addressed; anything
    // else that arrives meanwhile (a late announcement, another module's confirmation) is
    // skipped.
    const TTimings& timing = Options.Timings;
    const Clock::time_point deadline = Clock::now() + timing.ConfirmationWait;
    std::optional<TDItem> confirmed;
    while (!confirmed) {
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !socket.CanRead(left)) {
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

    if (confirmed) {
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
        Notify([this] { Host.RefreshSelected(); });
        Notify([this] { Host.ShowUpdateResult(0); });
    } else {
        fail();
    }
}

void TListThrd::NotifyReading(TUdpSocket& socket, const std::function<void()>& call)
{
    // The answers keep coming while the host runs the call: they are read into the backlog, in
    // order, and handled once the call has returned, as if the socket's buffer were larger.
    Caller.Call(call, [&] {
        while (Backlog.size() < MaxBacklog) {
            const std::optional<std::string_view> datagram = socket.TryReceive();
            if (!datagram) {
                break;
            }
            Backlog.emplace_back(*datagram);
            Wire(TWireDirection::Received, socket, Backlog.back());
        }
    });
}

void TListThrd::Pause()
{
    // Only the terminate flag cuts the pause short: nothing is sent after it anyway.
    Hub.WaitUntil(Options.Timings.Pause, [this] { return Terminated(); });
}

} // namespace qorvel

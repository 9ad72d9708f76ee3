/*
 * Simulates modules on one UDP socket. A serve thread binds the socket, answers each call datagram
 * with one announcement per module, updates and confirms modules on a settings request, and adds
 * delays, repeats, junk, floods and chatter as the behaviour asks. Replies go into a queue sorted
 * by due time, which the serve loop drains between reads. Items and ReceivedDatagrams are guarded
 * by Mutex because Modules and Received read them from other threads; Start blocks until the
 * thread reports how binding went, and Stop joins it.
 */
#include "TSimulator.h"

#include "Messages.h"
#include "Records.h"

#include <QNetworkProxy>
#include <QVariant>

#include <algorithm>
#include <random>

namespace qorvel {
namespace {

using Clock = std::chrono::steady_clock;

std::string Hex2(unsigned value)
{
    constexpr char digits[] = "0123456789ABCDEF";
    // Two uppercase hex digits of the low byte; higher bits are dropped, e.g. 0x1A5 gives "A5".
    return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

// Requested for both socket buffers; the system may grant a different size.
constexpr int SocketBufferBytes = 4 * 1024 * 1024;

std::string PeerName(const QHostAddress& address, std::uint16_t port)
{
    return address.toString().toStdString() + ":" + std::to_string(port);
}

std::string Summary(const std::string& datagram)
{
    const auto lines = SplitLines(datagram);
    // Only the first line's tag is logged, with non-printable characters replaced by '?'.
    std::string tag = lines.empty() ? std::string("(no line)") : RecordTag(lines[0]);
    for (char& c : tag) {
        if (c < 0x20 || c > 0x7E) {
            c = '?';
        }
    }
    return tag + ", " + std::to_string(datagram.size()) + " bytes";
}

} // namespace

std::vector<std::string> JunkDatagrams()
{
    // A fixed module and a fixed seed make the same junk every run: other-tag variants of an
    // announcement, an empty datagram, the announcement cut after one and after three lines, and
    // 60 KiB of random bytes.
    TDItem item = TSimulator::MakeModule(90, false);
    const std::string announcement = BuildModuleMessage(TagQv27, item);
    const auto lines = SplitLines(announcement);
    std::string lowerStok = BuildModuleMessage("stok", item);
    std::string noise(60 * 1024, '\0');
    std::mt19937 random(4501);
    for (char& c : noise) {
        c = static_cast<char>(random() & 0xFF);
    }
    return {
        BuildModuleMessage("XV27", item),
        lowerStok,
        std::string(),
        lines[0] + "\n",
        lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n",
        noise,
    };
}

TSimulator::TSimulator(TSimBehaviour behaviour) : Behaviour(std::move(behaviour))
{
    for (int i = 0; i < Behaviour.Modules; ++i) {
        Items.push_back(MakeModule(Behaviour.FirstModule + i, Behaviour.LowercaseMac));
    }
    // FirstMac, if given, replaces only the first module's MAC.
    if (!Behaviour.FirstMac.empty() && !Items.empty()) {
        Items[0].Mac = Behaviour.FirstMac;
    }
}

TSimulator::~TSimulator()
{
    Stop();
}

TDItem TSimulator::MakeModule(int index, bool lowercaseMac)
{
    const auto n = static_cast<unsigned>(index + 1);
    TDItem item;
    // index + 1 fills the last two MAC bytes, e.g. index 4 gives "…:00:05" and index 299 gives
    // "…:01:2C".
    item.Mac = "02:AB:CD:00:" + Hex2(n >> 8) + ":" + Hex2(n);
    if (lowercaseMac) {
        std::transform(item.Mac.begin(), item.Mac.end(), item.Mac.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    const std::string net = "192.0.2.";
    // The address cycles through .10 to .99 every 90 modules; flags and version cycle every 3.
    item.LIp = net + std::to_string(10 + index % 90);
    item.Port = 4501;
    item.Subnet = "255.255.255.0";
    item.Gateway = net + "1";
    static constexpr std::uint16_t flags[] = {FlagServer | FlagM2P, FlagDhcp, FlagO2CommFail};
    item.Flags = flags[index % 3];
    item.Ip1 = net + std::to_string(101 + index % 50);
    item.Port1 = 601;
    item.Ip2 = net + "152";
    item.Port2 = 602;
    item.Ip3 = net + "153";
    item.Port3 = 603;
    item.Ip4 = net + "154";
    item.Port4 = 604;
    static constexpr const char* versions[] = {"1-3", "1-4", "2-0"};
    item.Ver = versions[index % 3];
    return item;
}

bool TSimulator::Start(const std::string& address, std::uint16_t port, std::string& error)
{
    QHostAddress host;
    if (!host.setAddress(QString::fromStdString(address))) {
        error = "not a numeric address: " + address;
        return false;
    }
    // The socket lives on the serve thread, which binds it and says how that went.
    std::promise<std::string> bound;
    std::future<std::string> outcome = bound.get_future();
    Stopping = false;
    // bound is captured by reference; it outlives the thread's use of it because outcome.get()
    // waits until Serve has set it.
    Thread = std::thread([this, host, port, &bound] { Serve(host, port, bound); });
    error = outcome.get();
    if (!error.empty()) {
        // After a bind failure Serve has already returned, so this join is immediate.
        Thread.join();
        return false;
    }
    return true;
}

void TSimulator::Stop()
{
    // The serve loop sees this after at most one wait of up to 20 ms plus the work in progress.
    Stopping = true;
    if (Thread.joinable()) {
        Thread.join();
    }
}

std::vector<TDItem> TSimulator::Modules() const
{
    const std::lock_guard lock(Mutex);
    return Items;
}

std::vector<std::string> TSimulator::Received() const
{
    const std::lock_guard lock(Mutex);
    return ReceivedDatagrams;
}

void TSimulator::Say(const std::string& line) const
{
    if (Log) {
        Log(line);
    }
}

void TSimulator::Serve(const QHostAddress& address, std::uint16_t port,
                       std::promise<std::string>& bound)
{
    QUdpSocket socket;
    // Keeps an application-wide proxy setting from applying to this socket.
    socket.setProxy(QNetworkProxy::NoProxy);
    if (!socket.bind(address, port)) {
        bound.set_value("cannot bind " + PeerName(address, port) + ": " +
                        socket.errorString().toStdString());
        return;
    }
    socket.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption,
                           QVariant(SocketBufferBytes));
    socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                           QVariant(SocketBufferBytes));
    // The actual port, which differs from port when 0 asked for any free one.
    BoundPort = socket.localPort();
    // Socket points at this stack object only while the loop runs and is reset before it is
    // destroyed.
    Socket = &socket;
    bound.set_value({});

    // Larger than any UDP payload, so reads are not cut short.
    std::string buffer(70 * 1024, '\0');
    while (!Stopping) {
        if (socket.state() != QAbstractSocket::BoundState) {
            // Qt closes a socket after some failures; a closed one would only spin here.
            Say("socket closed: " + socket.errorString().toStdString());
            break;
        }
        const auto now = Clock::now();
        // The wait is at most 20 ms, zero while flooding, and otherwise cut to the next queued
        // reply, rounded up, e.g. a reply due in 7.2 ms gives 8 ms.
        auto wait = std::chrono::milliseconds(20);
        if (Flooding(now)) {
            wait = std::chrono::milliseconds(0);
        } else if (!Queue.empty()) {
            wait = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(Queue.front().Due - now),
                              std::chrono::milliseconds(0), wait);
        }
        if (socket.hasPendingDatagrams() ||
            socket.waitForReadyRead(static_cast<int>(wait.count()))) {
            while (socket.hasPendingDatagrams()) {
                TPeer peer;
                const qint64 got = socket.readDatagram(
                    buffer.data(), static_cast<qint64>(buffer.size()), &peer.Address, &peer.Port);
                if (got < 0) {
                    break;
                }
                Handle(buffer.substr(0, static_cast<std::size_t>(got)), peer);
            }
        }
        SendFlood();
        // Chatter starts only after a call has set ChatterPeer, then sends NOISE each Chatter
        // interval.
        if (Behaviour.Chatter.count() > 0 && !ChatterPeer.Address.isNull() &&
            Clock::now() >= NextChatter) {
            NextChatter = Clock::now() + Behaviour.Chatter;
            Schedule(Clock::now(), ChatterPeer, "NOISE\n");
        }
        SendDue();
    }
    Socket = nullptr;
}

void TSimulator::Handle(const std::string& datagram, const TPeer& from)
{
    {
        const std::lock_guard lock(Mutex);
        ReceivedDatagrams.push_back(datagram);
    }
    if (Log) {
        Say("from " + PeerName(from.Address, from.Port) + ": " + Summary(datagram));
    }
    const auto lines = SplitLines(datagram);
    // Only calls and settings requests get replies; anything else is only recorded.
    const auto tag = ReplyTag(lines);
    if (tag == TagCall) {
        std::vector<TDItem> announced = Modules();
        if (Behaviour.Promiscuous) {
            TDItem rogue = MakeModule(0, false);
            rogue.Mac = PromiscuousMac();
            announced.push_back(rogue);
        }
        std::vector<std::string> answers;
        // Each round announces every module once, so Repeat 2 with 3 modules queues 6 answers.
        answers.reserve(announced.size() * static_cast<std::size_t>(Behaviour.Repeat));
        for (int r = 0; r < Behaviour.Repeat; ++r) {
            for (const auto& item : announced) {
                answers.push_back(BuildModuleMessage(TagQv27, item));
            }
        }
        // The pace counts from when the answers are ready, so that building many of them does
        // not turn into a burst of late ones.
        const auto start = Clock::now() + Behaviour.Delay;
        for (const auto& junk : Behaviour.Prefix) {
            Schedule(start, from, junk);
        }
        for (std::size_t k = 0; k < answers.size(); ++k) {
            // Answer k is due k/Rate seconds after start, e.g. Rate 100 puts answer 5 at 50 ms;
            // with Rate 0 all are due at once. Prefix junk, queued first at start, goes ahead of
            // answer 0.
            const auto offset =
                Behaviour.Rate > 0
                    ? std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(static_cast<double>(k) / Behaviour.Rate))
                    : Clock::duration::zero();
            Schedule(start + offset, from, std::move(answers[k]));
        }
        // The flood starts once the answers are out; it is sent from one buffer, never queued.
        FloodPeer = from;
        FloodLeft = Behaviour.Flood;
        // One step past the last answer, e.g. 6 answers at Rate 100 start the flood 60 ms after
        // start.
        FloodFrom =
            start +
            (Behaviour.Rate > 0
                 ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                       static_cast<double>(answers.size()) / Behaviour.Rate))
                 : Clock::duration::zero());
        // The flood runs while datagrams are left or FloodFor has not passed, so it ends with
        // whichever comes later.
        FloodUntil = FloodFrom + Behaviour.FloodFor;
        ChatterPeer = from;
        // A new call replaces the flood and chatter peer and restarts their timing.
        NextChatter = Clock::now() + Behaviour.Chatter;
        return;
    }
    if (tag != TagSetd) {
        return;
    }
    const auto request = ReadSettingsRequest(lines);
    if (!request) {
        return;
    }
    const auto due = Clock::now() + Behaviour.ConfirmDelay;
    std::vector<TDItem> confirmations;
    {
        const std::lock_guard lock(Mutex);
        for (auto& item : Items) {
            if (!MacEquals(item.Mac, request->Mac)) {
                continue;
            }
            // Every module whose MAC matches takes all the requested values but keeps its own MAC
            // spelling and version.
            TDItem updated = *request;
            updated.Mac = item.Mac;
            updated.Ver = item.Ver;
            item = updated;
            confirmations.push_back(updated);
        }
    }
    if (Behaviour.Promiscuous) {
        TDItem rogue = *request;
        rogue.Mac = PromiscuousMac();
        confirmations.push_back(rogue);
    }
    for (const auto& junk : Behaviour.Prefix) {
        Schedule(due, from, junk);
    }
    // Each confirmation is a copy, so ConfirmOtherMac changes only the message, not the stored
    // module.
    for (TDItem item : confirmations) {
        const bool rogue = item.Mac == PromiscuousMac();
        // NoConfirm drops real confirmations, but the rogue one is still sent.
        if (!rogue && Behaviour.NoConfirm) {
            continue;
        }
        if (Behaviour.LateAnnounce) {
            // Before each confirmation, at the same due time, an announcement from a module
            // outside the list.
            TDItem other = MakeModule(Behaviour.Modules + 7, false);
            Schedule(due, from, BuildModuleMessage(TagQv27, other));
        }
        if (!rogue && Behaviour.ConfirmOtherMac) {
            item.Mac = "02:AB:CD:EE:EE:EE";
        }
        Schedule(due, from, BuildModuleMessage(TagStok, item));
    }
}

void TSimulator::Schedule(Clock::time_point due, const TPeer& to, std::string datagram)
{
    // upper_bound keeps the queue sorted by Due, with equal times in the order they were
    // scheduled.
    const auto at =
        std::upper_bound(Queue.begin(), Queue.end(), due,
                         [](Clock::time_point t, const TOutgoing& o) { return t < o.Due; });
    Queue.insert(at, TOutgoing{due, to, std::move(datagram)});
}

bool TSimulator::Flooding(Clock::time_point now) const
{
    return !FloodPeer.Address.isNull() && now >= FloodFrom && (FloodLeft > 0 || now < FloodUntil);
}

void TSimulator::SendFlood()
{
    // Answers that are due go first: the flood comes after them.
    if (!Queue.empty() && Queue.front().Due <= Clock::now()) {
        return;
    }
    static constexpr int Batch = 32;
    if (FloodJunk.size() != Behaviour.FloodBytes) {
        FloodJunk.assign(Behaviour.FloodBytes, 'F');
    }
    // At most 32 flood datagrams per pass, so reads and due replies still get turns; a failed send
    // still uses up one of FloodLeft.
    for (int k = 0; k < Batch && Flooding(Clock::now()) && !Stopping; ++k) {
        if (Socket->writeDatagram(FloodJunk.data(), static_cast<qint64>(FloodJunk.size()),
                                  FloodPeer.Address, FloodPeer.Port) >= 0) {
            ++Sent;
        }
        FloodLeft = std::max(FloodLeft - 1, 0);
    }
}

void TSimulator::SendDue()
{
    const auto now = Clock::now();
    // Sends all that is due in time order; a failed send is logged and dropped, not retried.
    while (!Queue.empty() && Queue.front().Due <= now && !Stopping) {
        const TOutgoing& out = Queue.front();
        const qint64 sent =
            Socket->writeDatagram(out.Datagram.data(), static_cast<qint64>(out.Datagram.size()),
                                  out.To.Address, out.To.Port);
        if (sent >= 0) {
            ++Sent;
        }
        if (Log) {
            Say("to " + PeerName(out.To.Address, out.To.Port) + ": " +
                (sent >= 0 ? Summary(out.Datagram)
                           : "send failed: " + Socket->errorString().toStdString()));
        }
        Queue.pop_front();
    }
}

} // namespace qorvel

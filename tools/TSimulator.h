#pragma once

#include "TDItem.h"

#include <QHostAddress>
#include <QUdpSocket>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qorvel {

// How the simulated modules answer. The defaults are well-behaved modules.
struct TSimBehaviour
{
    int Modules = 3;
    int FirstModule = 0; // the index of the first module, which gives its MAC
    bool LowercaseMac = false;
    std::chrono::milliseconds Delay{0}; // from a request to the first answer
    double Rate = 0;                    // announcements per second; 0 sends them back to back
    int Repeat = 1;                     // announcements per module and request
    std::chrono::milliseconds ConfirmDelay{0};
    bool NoConfirm = false;
    bool LateAnnounce = false;    // an announcement of another module before each confirmation
    bool ConfirmOtherMac = false; // the confirmation names a MAC that is not the module's
    bool Promiscuous = false;     // one more module, which confirms every request with its own MAC
    std::vector<std::string> Prefix;      // sent before the answers to every request
    std::chrono::milliseconds Chatter{0}; // after a request, a junk datagram this often
    // After the answers to a search, junk datagrams of FloodBytes each, back to back: at least
    // Flood of them, and for FloodFor. A broken or hostile device.
    int Flood = 0;
    std::chrono::milliseconds FloodFor{0};
    std::size_t FloodBytes = 60 * 1024;
    std::string FirstMac; // module 0 sends this MAC text (17 characters), whatever it holds
};

// The junk a misbehaving network adds: another tag, a confirmation in lower case, an empty
// datagram, one line, three lines, 60 KiB of noise (as large as loopback carries, with room).
[[nodiscard]] std::vector<std::string> JunkDatagrams();

// Simulated relay modules on one UDP socket, served from a thread of their own through Qt's
// blocking socket API. Module i (counted from FirstModule) has the
// locally administered MAC 02:AB:CD:00:hh:ll (hhll = i + 1) and addresses from 192.0.2.0/24,
// which are data only and never a destination.
class TSimulator
{
public:
    explicit TSimulator(TSimBehaviour behaviour);
    ~TSimulator();
    TSimulator(const TSimulator&) = delete;
    TSimulator& operator=(const TSimulator&) = delete;

    // Binds to address:port (port 0: a free one) and starts answering. False with a reason.
    bool Start(const std::string& address, std::uint16_t port, std::string& error);
    void Stop();
    [[nodiscard]] std::uint16_t Port() const { return BoundPort; }

    // Every line of what happens, for --verbose.
    void SetLog(std::function<void(const std::string&)> log) { Log = std::move(log); }

    [[nodiscard]] std::vector<TDItem> Modules() const;
    // Every datagram received, in order.
    [[nodiscard]] std::vector<std::string> Received() const;
    [[nodiscard]] std::size_t SentCount() const { return Sent.load(); }

    [[nodiscard]] static TDItem MakeModule(int index, bool lowercaseMac);
    [[nodiscard]] static std::string PromiscuousMac() { return "02:AB:CD:FF:FF:FE"; }

private:
    struct TPeer
    {
        QHostAddress Address;
        std::uint16_t Port = 0;
    };
    struct TOutgoing
    {
        std::chrono::steady_clock::time_point Due;
        TPeer To;
        std::string Datagram;
    };

    void Serve(const QHostAddress& address, std::uint16_t port, std::promise<std::string>& bound);
    void Handle(const std::string& datagram, const TPeer& from);
    void Schedule(std::chrono::steady_clock::time_point due, const TPeer& to, std::string datagram);
    void SendDue();
    [[nodiscard]] bool Flooding(std::chrono::steady_clock::time_point now) const;
    void SendFlood();
    void Say(const std::string& line) const;

    const TSimBehaviour Behaviour;
    std::uint16_t BoundPort = 0;
    std::thread Thread;
    std::atomic<bool> Stopping = false;
    std::atomic<std::size_t> Sent = 0;
    std::function<void(const std::string&)> Log;

    mutable std::mutex Mutex;
    std::vector<TDItem> Items;
    std::vector<std::string> ReceivedDatagrams;

    // Serve thread only.
    QUdpSocket* Socket = nullptr; // made, used and closed by the serve thread
    std::deque<TOutgoing> Queue;  // kept in order of Due
    TPeer FloodPeer;
    int FloodLeft = 0;
    std::chrono::steady_clock::time_point FloodFrom{};
    std::chrono::steady_clock::time_point FloodUntil{};
    std::string FloodJunk;
    TPeer ChatterPeer;
    std::chrono::steady_clock::time_point NextChatter{};
};

} // namespace qorvel

#pragma once

#include "Messages.h"
#include "TAdapters.h"
#include "TAutoResetEvent.h"
#include "TDList.h"
#include "TListThrdHost.h"
#include "TSettingsFile.h"
#include "TSyncCall.h"
#include "TTimings.h"

#include <QThread>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorvel {

class TUdpSocket;

enum class TWireDirection
{
    Sent,
    Received,
    Note, // something the worker did with the traffic, in words
};

// One thing the wire tap sees.
struct TWireEvent
{
    TWireDirection Direction = TWireDirection::Sent;
    std::string Peer;          // sent: the destination; received: the sender
    std::string Adapter;       // sent: the adapter it left by; empty: the routing table's choice
    std::string_view Datagram; // a note: its text
};

// Sees every datagram the worker sends or receives, on the worker's thread.
using TWireTap = std::function<void(const TWireEvent&)>;

struct TListThrdOptions
{
    TTimings Timings;
    std::string SettingsPath = "./Qorvel.ini";
    // Overrides of the settings file, for the command line and the suites.
    std::optional<std::string> TargetIp;
    std::optional<std::uint16_t> TargetPort;
    std::optional<bool> AllAdapters;
    // Asked of the system for every socket, so that a burst of answers is not dropped; 0 asks
    // nothing and keeps the system's default.
    int ReceiveBufferBytes = 4 * 1024 * 1024;
    // What datagrams read while the host runs a call may hold, each counted with its size plus
    // BacklogEntryBytes: a burst of announcements (under 200 bytes each) fits many times over,
    // a flood of large datagrams is dropped past it.
    std::size_t MaxBacklogBytes = 4 * 1024 * 1024;
    // The records one search keeps; far above any LAN. Further answers are dropped and counted.
    std::size_t MaxSearchRecords = 65536;
    TWireTap WireTap;
    // For the suites: runs on the worker's thread once a search request has been taken, before
    // the list is replaced.
    std::function<void()> AfterSearchTaken;
};

// What the last search did with what it could not keep.
struct TSearchStats
{
    std::size_t DroppedDatagrams = 0; // read while the host was busy, past the backlog's bound
    std::size_t DroppedRecords = 0;   // announcements past MaxSearchRecords
    std::size_t RepeatedMacs = 0;     // the same module heard through another adapter
    std::size_t PeakBacklogBytes = 0;
};

// The background thread that does all network traffic. It sleeps until the owner asks for a
// search or an update, serves one request at a time and tells the owner through its host, whose
// calls run on the owner's thread.
class TListThrd final : public QThread
{
public:
    // Each datagram in the backlog costs this much on top of its size.
    static constexpr std::size_t BacklogEntryBytes = 64;

    // Starts running at once. The host must outlive the worker; Stop() or the destructor ends it.
    explicit TListThrd(TListThrdHost& host, TListThrdOptions options = {});
    ~TListThrd() override;
    TListThrd(const TListThrd&) = delete;
    TListThrd& operator=(const TListThrd&) = delete;

    // Owner side: sets SearchEvent. Returns the number of this press; the lists of searches that
    // began before it are never counted again (see DeviceCountFor).
    std::uint64_t RequestSearch();
    // Owner side: sets SettingsEvent.
    void RequestSettings();

    // Owner side: sets the terminate flag and waits for the worker to end, running the worker's
    // pending host calls meanwhile. Calling it from inside a host call would wait for itself: that
    // stops the program with a message.
    void Stop();
    // Owner side: sets the terminate flag only. Whatever the worker is waiting for ends within
    // Timings.TerminateCheck, nothing more is sent, and no outcome is shown; Stop() still waits.
    void RequestStop();

    // Owner side, any time: the records of the last search, read under the worker's lock.
    // The count is 0 while Devices still holds the list of a search older than press.
    [[nodiscard]] std::size_t DeviceCountFor(std::uint64_t press) const;
    [[nodiscard]] std::optional<TDItem> DeviceAt(std::size_t index) const;
    [[nodiscard]] std::vector<TDItem> DevicesSnapshot() const;

    [[nodiscard]] std::uint8_t LastUpdateResult() const { return UpdateResult.load(); }
    [[nodiscard]] TTargetSettings Target() const;
    [[nodiscard]] int GrantedReceiveBuffer() const { return GrantedBuffer.load(); }
    [[nodiscard]] TSearchStats LastSearchStats() const;

    // Where requests go: the settings file, then the options' overrides over it.
    [[nodiscard]] static TTargetSettings ResolveTarget(const TListThrdOptions& options);

    // The ways a request to this target goes: one per broadcast adapter for the limited
    // broadcast address with AllAdapters on, otherwise (or with no such adapter) the routing
    // table's one way, shown as none.
    [[nodiscard]] static std::vector<std::optional<TAdapter>>
    WaysOut(const TTargetSettings& target);

protected:
    void run() override { Execute(); }

private:
    void Execute();
    void Search(std::uint64_t press);
    void Update();
    void WriteSettings(TUdpSocket& socket);
    void Pause();
    void Notify(const std::function<void()>& call) { Caller.Call(call); }
    // Notify, reading the socket while the host runs the call.
    void NotifyReading(TUdpSocket& socket, const std::function<void()>& call);
    bool Terminated() const { return isInterruptionRequested(); }
    // Waits for a datagram in slices, so that the terminate flag is looked at often enough.
    bool CanRead(TUdpSocket& socket, std::chrono::milliseconds timeout);
    void Wire(TWireDirection direction, const TUdpSocket& socket, std::string_view datagram,
              const std::string& adapter = {}) const;
    void Note(const std::string& text) const;
    // Opens the socket towards the target and sends the request every way it goes. True when
    // at least one way took it; otherwise the host hears why.
    bool SendRequest(TUdpSocket& socket, const std::string& request,
                     const std::vector<std::optional<TAdapter>>& ways);

    TListThrdHost& Host;
    const TListThrdOptions Options;
    TSyncCall Caller;

    // The owner's request channel, and the presses counted under the same lock.
    TEventHub Hub;
    TAutoResetEvent SettingsEvent{Hub};
    TAutoResetEvent SearchEvent{Hub};
    std::uint64_t SearchPresses = 0;

    // Written by the worker at the start of Execute, read by the owner after.
    mutable std::mutex TargetMutex;
    TTargetSettings TargetSettings;

    std::atomic<std::uint8_t> UpdateResult = 0;
    std::atomic<int> GrantedBuffer = 0;

    // Worker only.
    std::string Reply;
    std::vector<std::string_view> Lines; // views into Reply
    std::deque<std::string> Backlog;     // read during a host call, not yet handled
    std::size_t BacklogBytes = 0;
    TSearchStats Stats;

    mutable std::mutex StatsMutex;
    TSearchStats PublishedStats;

    // Devices is replaced and written by the worker and read by the owner, always under
    // DevicesMutex; the worker never holds it while it waits for the host.
    mutable std::mutex DevicesMutex;
    std::unique_ptr<TDList> Devices;
    std::uint64_t DevicesPress = 0; // the press that the list in Devices answers
};

} // namespace qorvel

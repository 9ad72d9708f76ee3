#pragma once

#include "Messages.h"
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
};

// Sees every datagram the worker sends or receives, on the worker's thread.
using TWireTap =
    std::function<void(TWireDirection, const std::string& peer, std::string_view datagram)>;

struct TListThrdOptions
{
    TTimings Timings;
    std::string SettingsPath = "./Qorvel.ini";
    // Overrides of the settings file, for the command line.
    std::optional<std::string> TargetIp;
    std::optional<std::uint16_t> TargetPort;
    // Asked of the system for every socket, so that a burst of answers is not dropped; 0 asks
    // nothing and keeps the system's default.
    int ReceiveBufferBytes = 4 * 1024 * 1024;
    TWireTap WireTap;
};

// The background thread that does all network traffic. It sleeps until the owner sets
// SearchEvent or SettingsEvent, serves one request at a time and tells the owner through its
// host, whose calls run on the owner's thread.
class TListThrd final : public QThread
{
public:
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
    // pending host calls meanwhile. Must not be called from inside a host call.
    void Stop();

    // Owner side, any time: the records of the last search, read under the worker's lock.
    // The count is 0 while Devices still holds the list of a search older than press.
    [[nodiscard]] std::size_t DeviceCountFor(std::uint64_t press) const;
    [[nodiscard]] std::optional<TDItem> DeviceAt(std::size_t index) const;
    [[nodiscard]] std::vector<TDItem> DevicesSnapshot() const;

    [[nodiscard]] std::uint8_t LastUpdateResult() const { return UpdateResult.load(); }
    [[nodiscard]] TTargetSettings Target() const;
    [[nodiscard]] int GrantedReceiveBuffer() const { return GrantedBuffer.load(); }

    // Fields of the worker. The events are the owner's request channel.
    TEventHub Hub;
    TAutoResetEvent SettingsEvent{Hub};
    TAutoResetEvent SearchEvent{Hub};

protected:
    void run() override { Execute(); }

private:
    void Execute();
    void Search();
    void Update();
    void WriteSettings(TUdpSocket& socket);
    void Pause();
    void Notify(const std::function<void()>& call) { Caller.Call(call); }
    // Notify, reading the socket while the host runs the call.
    void NotifyReading(TUdpSocket& socket, const std::function<void()>& call);
    bool Terminated() const { return isInterruptionRequested(); }
    void Wire(TWireDirection direction, const TUdpSocket& socket, std::string_view datagram) const;
    void OpenSocket(TUdpSocket& socket);

    TListThrdHost& Host;
    const TListThrdOptions Options;
    TSyncCall Caller;

    // Written by the worker at the start of Execute, read by the owner after.
    mutable std::mutex TargetMutex;
    std::uint16_t TargetPort = DefaultTargetPort;
    std::string TargetIp{DefaultTargetIp};

    std::atomic<std::uint8_t> UpdateResult = 0;
    std::atomic<int> GrantedBuffer = 0;

    // Worker only.
    std::string Reply;
    std::vector<std::string_view> Lines; // views into Reply
    std::deque<std::string> Backlog;     // read during a host call, not yet handled

    // Devices is replaced and written by the worker and read by the owner, always under
    // DevicesMutex; the worker never holds it while it waits for the host.
    mutable std::mutex DevicesMutex;
    std::unique_ptr<TDList> Devices;
    std::uint64_t DevicesPress = 0; // the press that the list in Devices answers
    std::uint64_t SearchPresses = 0;
};

} // namespace qorvel

#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace qorvel {

// The lock and the wake-up that a group of events share, so that one thread can wait for any of
// them, or for a condition of its own such as the terminate flag.
class TEventHub
{
public:
    // Makes every waiter look at its events and its condition again.
    void Wake();

    // Runs change under the hub's lock, then wakes every waiter.
    void Update(const std::function<void()>& change);

    // Runs look under the hub's lock.
    bool Read(const std::function<bool()>& look);

    // Waits until pred() holds or the timeout passes; pred runs under the hub's lock.
    // Returns pred()'s last value.
    bool WaitUntil(std::chrono::milliseconds timeout, const std::function<bool()>& pred);

private:
    std::mutex Mutex;
    std::condition_variable Changed;
};

// An event that stays set until one wait consumes it; setting it again before then adds nothing.
class TAutoResetEvent
{
public:
    explicit TAutoResetEvent(TEventHub& hub) : Hub(hub) {}

    void Set();
    // With the hub locked: set it together with whatever else the caller changes.
    void SetLocked() { Signalled = true; }
    [[nodiscard]] bool IsSet() const;

    // With the hub locked: consume the event if it is set.
    bool TakeLocked();

    [[nodiscard]] TEventHub& HubOf() const { return Hub; }

private:
    TEventHub& Hub;
    bool Signalled = false;
};

enum class TWaitResult
{
    First,
    Second,
    Timeout,
    Stopped,
};

// Waits until first or second is set, or stop() holds, for at most timeout. When both events
// are set, first is consumed and second stays set for the next wait. The events must share a hub.
// taken, if given, runs under the hub's lock with what was consumed, so that whatever was set
// together with the event is read together with it.
TWaitResult WaitForEither(TAutoResetEvent& first, TAutoResetEvent& second,
                          std::chrono::milliseconds timeout, const std::function<bool()>& stop = {},
                          const std::function<void(TWaitResult)>& taken = {});

} // namespace qorvel

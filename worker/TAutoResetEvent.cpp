/*
 * Events guard their flags with their hub's mutex, and every change notifies all waiters on the
 * hub's single condition variable, so one WaitForEither can watch two events and a stop condition
 * together.
 */
#include "TAutoResetEvent.h"

#include <cassert>

namespace qorvel {

void TEventHub::Wake()
{
    {
        // Taking and releasing the lock before notifying means any waiter that just checked its
        // predicate is already waiting, so it does not miss the wake.
        const std::lock_guard lock(Mutex);
    }
    Changed.notify_all();
}

void TEventHub::Update(const std::function<void()>& change)
{
    {
        const std::lock_guard lock(Mutex);
        change();
    }
    Changed.notify_all();
}

bool TEventHub::Read(const std::function<bool()>& look)
{
    const std::lock_guard lock(Mutex);
    return look();
}

bool TEventHub::WaitUntil(std::chrono::milliseconds timeout, const std::function<bool()>& pred)
{
    std::unique_lock lock(Mutex);
    return Changed.wait_for(lock, timeout, pred);
}

void TAutoResetEvent::Set()
{
    Hub.Update([this] { Signalled = true; });
}

bool TAutoResetEvent::IsSet() const
{
    return Hub.Read([this] { return Signalled; });
}

bool TAutoResetEvent::TakeLocked()
{
    const bool was = Signalled;
    Signalled = false;
    return was;
}

TWaitResult WaitForEither(TAutoResetEvent& first, TAutoResetEvent& second,
                          std::chrono::milliseconds timeout, const std::function<bool()>& stop,
                          const std::function<void(TWaitResult)>& taken)
{
    assert(&first.HubOf() == &second.HubOf());
    TWaitResult result = TWaitResult::Timeout;
    // The predicate runs under the lock, so consuming an event and calling taken happen together
    // with respect to Set. First is tried before second.
    first.HubOf().WaitUntil(timeout, [&] {
        if (first.TakeLocked()) {
            result = TWaitResult::First;
        } else if (second.TakeLocked()) {
            result = TWaitResult::Second;
        } else if (stop && stop()) {
            result = TWaitResult::Stopped;
        } else {
            return false;
        }
        if (taken && result != TWaitResult::Stopped) {
            taken(result);
        }
        return true;
    });
    return result;
}

} // namespace qorvel

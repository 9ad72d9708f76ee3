#include "TSyncCall.h"

#include <QThread>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <sys/eventfd.h>
#include <unistd.h>

namespace qorvel {

TSyncCall::TSyncCall(QObject* parent) : QObject(parent)
{
    WakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (WakeFd < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
    Woken = new QSocketNotifier(static_cast<qintptr>(WakeFd), QSocketNotifier::Read, this);
    connect(Woken, &QSocketNotifier::activated, this, [this] {
        std::uint64_t wakes = 0;
        while (::read(WakeFd, &wakes, sizeof wakes) < 0 && errno == EINTR) {
        }
        RunPending();
    });
}

TSyncCall::~TSyncCall()
{
    delete Woken;
    ::close(WakeFd);
}

void TSyncCall::Wake()
{
    const std::uint64_t one = 1;
    while (::write(WakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void TSyncCall::Call(const std::function<void()>& fn, const std::function<void()>& whileWaiting,
                     std::chrono::milliseconds slice)
{
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    {
        const std::lock_guard lock(Mutex);
        Pending = &fn;
        Done = false;
    }
    Changed.notify_all();
    Wake();
    std::unique_lock lock(Mutex);
    if (!whileWaiting) {
        Changed.wait(lock, [this] { return Done; });
    }
    while (!Changed.wait_for(lock, slice, [this] { return Done; })) {
        lock.unlock();
        whileWaiting();
        lock.lock();
    }
    Pending = nullptr;
}

void TSyncCall::Finish()
{
    // Notified under the lock: the owner may destroy this object as soon as it sees the flag,
    // and it cannot see the flag before the worker has let go of the lock.
    const std::lock_guard lock(Mutex);
    WorkerFinished = true;
    Changed.notify_all();
}

void TSyncCall::RunPending()
{
    const std::function<void()>* fn = nullptr;
    {
        const std::lock_guard lock(Mutex);
        // A call that is already running (say, behind a modal box) is not run a second time.
        if (Pending == nullptr || Running || Done) {
            return;
        }
        fn = Pending;
        Running = true;
    }
    (*fn)();
    {
        const std::lock_guard lock(Mutex);
        Running = false;
        Done = true;
    }
    Changed.notify_all();
}

void TSyncCall::ServeUntilFinished()
{
    for (;;) {
        {
            std::unique_lock lock(Mutex);
            Changed.wait(lock, [this] {
                return WorkerFinished || (Pending != nullptr && !Running && !Done);
            });
            if (Pending == nullptr || Running || Done) {
                return; // finished, and nothing is waiting to run
            }
        }
        RunPending();
    }
}

} // namespace qorvel

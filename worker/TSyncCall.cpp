#include "TSyncCall.h"

#include <QMetaObject>
#include <QThread>

namespace qorvel {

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
    // By name, so that Qt makes and frees the queued call itself, on its own side of its lock.
    QMetaObject::invokeMethod(this, "RunPending", Qt::QueuedConnection);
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

bool TSyncCall::InCall()
{
    const std::lock_guard lock(Mutex);
    return Running && QThread::currentThread() == thread();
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

#include "TSyncCall.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace qorvel {
namespace {

const QEvent::Type CallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

void TSyncCall::Call(const std::function<void()>& fn)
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
    // The event carries no data: the call travels under our own lock.
    QCoreApplication::postEvent(this, new QEvent(CallEvent));
    std::unique_lock lock(Mutex);
    Changed.wait(lock, [this] { return Done; });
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

bool TSyncCall::Finished() const
{
    const std::lock_guard lock(Mutex);
    return WorkerFinished;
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

bool TSyncCall::event(QEvent* event)
{
    if (event->type() == CallEvent) {
        RunPending();
        return true;
    }
    return QObject::event(event);
}

} // namespace qorvel

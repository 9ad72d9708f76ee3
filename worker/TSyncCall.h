#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace qorvel {

// Runs a worker's calls on the thread that owns this object and makes the worker wait for each.
// The owner's thread serves calls from its event loop, and also while it waits for the worker
// to end, so neither thread can wait for the other forever.
//
// The worker wakes the owner's event loop through an eventfd of this object's: a call travels
// under our own lock, and nothing is allocated on one thread to be freed on the other.
class TSyncCall final : public QObject
{
public:
    explicit TSyncCall(QObject* parent = nullptr);
    ~TSyncCall() override;
    TSyncCall(const TSyncCall&) = delete;
    TSyncCall& operator=(const TSyncCall&) = delete;

    // Worker side: runs fn on the owner's thread and returns once it has run. From the owner's
    // own thread, fn simply runs. While it waits, the worker runs whileWaiting every slice.
    void Call(const std::function<void()>& fn, const std::function<void()>& whileWaiting = {},
              std::chrono::milliseconds slice = std::chrono::milliseconds(1));

    // Worker side, the last thing the worker does: no call will follow.
    void Finish();

    // Owner side: serves calls until the worker has finished.
    void ServeUntilFinished();

    // Owner side: serves the call that is waiting, if any.
    void RunPending();

private:
    void Wake();

    int WakeFd = -1;
    QSocketNotifier* Woken = nullptr;
    std::mutex Mutex;
    std::condition_variable Changed;
    const std::function<void()>* Pending = nullptr;
    bool Running = false;
    bool Done = false;
    bool WorkerFinished = false;
};

} // namespace qorvel

#pragma once

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace qorvel {

// Runs a worker's calls on the thread that owns this object and makes the worker wait for each.
// The owner's thread serves calls from its event loop, and also while it waits for the worker
// to end, so neither thread can wait for the other forever.
//
// A call travels under our own lock; the owner's event loop is only told, through Qt's queued
// call of a method by name, that one is waiting. Nothing made on the worker's thread is read
// or freed on the owner's.
class TSyncCall final : public QObject
{
    Q_OBJECT

public:
    explicit TSyncCall(QObject* parent = nullptr) : QObject(parent) {}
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
    Q_INVOKABLE void RunPending();

    // Owner side: whether a call of the worker's is running on this thread right now.
    [[nodiscard]] bool InCall();

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    const std::function<void()>* Pending = nullptr;
    bool Running = false;
    bool Done = false;
    bool WorkerFinished = false;
};

} // namespace qorvel

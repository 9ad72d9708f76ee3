#pragma once

#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace qorvel {

// Runs a worker's calls on the thread that owns this object and makes the worker wait for each.
// The owner's thread serves calls from its event loop, and also while it waits for the worker
// to end, so neither thread can wait for the other forever.
class TSyncCall final : public QObject
{
public:
    explicit TSyncCall(QObject* parent = nullptr) : QObject(parent) {}
    ~TSyncCall() override = default;

    // Worker side: runs fn on the owner's thread and returns once it has run. From the owner's
    // own thread, fn simply runs.
    void Call(const std::function<void()>& fn);

    // Worker side, the last thing the worker does: no call will follow.
    void Finish();

    // Owner side: serves calls until the worker has finished.
    void ServeUntilFinished();

    // Owner side: serves the call that is waiting, if any.
    void RunPending();

    [[nodiscard]] bool Finished() const;

protected:
    bool event(QEvent* event) override;

private:
    mutable std::mutex Mutex;
    std::condition_variable Changed;
    const std::function<void()>* Pending = nullptr;
    bool Running = false;
    bool Done = false;
    bool WorkerFinished = false;
};

} // namespace qorvel

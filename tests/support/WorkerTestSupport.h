#pragma once

// What the worker suites share: short timings, a host that records every call, and a way to run
// the host thread's event loop until something has happened.
#include "Messages.h"
#include "Records.h"
#include "TListThrd.h"
#include "TSimulator.h"
#include "support/TestOptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorvel::test {

using namespace std::chrono_literals;

// Runs the host thread's events until pred holds; false after the timeout.
inline bool SpinUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 5s)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeout.count()) {
            return pred();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

inline void SpinFor(std::chrono::milliseconds span)
{
    SpinUntil([] { return false; }, span);
}

// Records every call in order; what a call returns or does can be set per test.
class TRecordingHost : public TListThrdHost
{
public:
    void ShowDeviceCount() override
    {
        Calls.push_back("ShowDeviceCount");
        if (Worker != nullptr) {
            const std::size_t count = Worker->DeviceCountFor(Press);
            EXPECT_GE(count, Counts.empty() ? 0 : Counts.back()) << "the count went down";
            Counts.push_back(count);
        }
        if (OnShowDeviceCount) {
            OnShowDeviceCount();
        }
    }
    void RefreshSelected(std::size_t row) override
    {
        Calls.push_back("RefreshSelected");
        Refreshed.push_back(row);
    }
    void ShowUpdateResult(std::uint8_t result) override
    {
        Calls.push_back("ShowUpdateResult");
        Results.push_back(result);
    }
    THostSnapshot TakeSnapshot() override
    {
        Calls.push_back("TakeSnapshot");
        return Snapshot ? Snapshot() : THostSnapshot{};
    }
    void Beep() override
    {
        Calls.push_back("Beep");
        ++Beeps;
    }
    void Tone(int hz, std::chrono::milliseconds length) override
    {
        Calls.push_back("Tone");
        Tones.emplace_back(hz, length);
    }
    void SearchFinished() override
    {
        Calls.push_back("SearchFinished");
        ++Searches;
    }
    void ShowDestinationError(const std::string& reason) override
    {
        Calls.push_back("ShowDestinationError");
        DestinationErrors.push_back(reason);
    }

    // Presses Search the way the window does.
    void PressSearch()
    {
        Press = Worker->RequestSearch();
        Counts.clear();
    }

    TListThrd* Worker = nullptr;
    std::uint64_t Press = 0;
    std::vector<std::string> Calls;
    std::vector<std::size_t> Counts;
    std::vector<std::uint8_t> Results;
    std::vector<std::size_t> Refreshed;
    std::vector<std::string> DestinationErrors;
    std::vector<std::pair<int, std::chrono::milliseconds>> Tones;
    int Beeps = 0;
    int Searches = 0;
    std::function<THostSnapshot()> Snapshot;
    std::function<void()> OnShowDeviceCount;
};

// A simulator on a free loopback port, started at construction.
class TLoopbackSim
{
public:
    explicit TLoopbackSim(TSimBehaviour behaviour = {}) : Sim(std::move(behaviour))
    {
        std::string error;
        Started = Sim.Start("127.0.0.1", 0, error);
        EXPECT_TRUE(Started) << error;
    }
    [[nodiscard]] std::uint16_t Port() const { return Sim.Port(); }
    TSimulator Sim;
    bool Started = false;
};

// Counts the requests of one kind a simulator has received.
inline std::size_t CountTagged(const TSimulator& sim, std::string_view tag)
{
    std::size_t n = 0;
    for (const auto& datagram : sim.Received()) {
        if (ReplyTag(SplitLines(datagram)) == tag) {
            ++n;
        }
    }
    return n;
}

} // namespace qorvel::test

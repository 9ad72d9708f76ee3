#pragma once

// Worker options for every suite: short timings and a loopback destination.
#include "TListThrd.h"

#include <chrono>

namespace qorvel::test {

using namespace std::chrono_literals;

// Waits short enough that a suite stays quick and long enough for a loaded machine.
inline TTimings FastTimings()
{
    TTimings t;
    t.RequestWait = 200ms;
    t.AnnouncementWait = 300ms;
    t.ReadTimeout = 300ms;
    t.Pause = 50ms;
    t.ConfirmationWait = 1500ms;
    t.ConfirmationReadTimeout = 300ms;
    return t;
}

// Always loopback: no suite may send to the default broadcast destination.
inline TListThrdOptions LoopbackOptions(std::uint16_t port, TTimings timings = FastTimings())
{
    TListThrdOptions options;
    options.Timings = timings;
    options.SettingsPath = "/nonexistent/Qorvel.ini";
    options.TargetIp = "127.0.0.1";
    options.TargetPort = port;
    return options;
}

} // namespace qorvel::test

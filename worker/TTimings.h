#pragma once

#include <chrono>

namespace qorvel {

// Every wait of the worker, in one place. The defaults are what the modules expect; tests pass
// shorter ones where the length of a wait is not what they check.
struct TTimings
{
    std::chrono::milliseconds RequestWait{2000};      // then the terminate flag is looked at
    std::chrono::milliseconds AnnouncementWait{1000}; // a search ends after this much silence
    std::chrono::milliseconds ReadTimeout{1000};      // reading one datagram
    std::chrono::milliseconds Pause{1010};            // after every search and every update
    // While announcements keep coming, the count is raised at most this often: each raise waits
    // for the window, and a burst must not wait for the window once per datagram.
    std::chrono::milliseconds CountInterval{20};
    std::chrono::milliseconds ConfirmationWait{5000}; // from the send of a settings request
    std::chrono::milliseconds ConfirmationReadTimeout{1000};
    // The longest any wait goes without looking at the terminate flag, so that closing the window
    // ends every exchange within about this long.
    std::chrono::milliseconds TerminateCheck{100};
    int ToneHz = 1000; // the success tone
    std::chrono::milliseconds ToneLength{400};
};

} // namespace qorvel

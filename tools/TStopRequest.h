#pragma once

namespace qorvel {

// Ctrl+C and a termination request (SIGINT, SIGTERM) only set a flag, which the program looks
// at when it suits it; the standard library's signal() is all this needs.
class TStopRequest
{
public:
    // Takes the two signals from now on.
    TStopRequest();
    ~TStopRequest();
    TStopRequest(const TStopRequest&) = delete;
    TStopRequest& operator=(const TStopRequest&) = delete;

    [[nodiscard]] static bool Requested();
    // The signal that asked, or 0.
    [[nodiscard]] static int Signal();
};

} // namespace qorvel

/*
 * Records SIGINT or SIGTERM in a sig_atomic_t from a signal handler; the constructor installs it,
 * the destructor restores default handling, and the static queries read what was recorded.
 */
#include "TStopRequest.h"

#include <csignal>

namespace qorvel {
namespace {

volatile std::sig_atomic_t Asked = 0;

extern "C" void OnStopSignal(int signal)
{
    Asked = signal;
}

} // namespace

TStopRequest::TStopRequest()
{
    std::signal(SIGINT, &OnStopSignal);
    std::signal(SIGTERM, &OnStopSignal);
}

TStopRequest::~TStopRequest()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

bool TStopRequest::Requested()
{
    return Asked != 0;
}

int TStopRequest::Signal()
{
    return Asked;
}

} // namespace qorvel

#pragma once

#include "Messages.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qorvel {

// What the host hands the worker when an update begins.
struct THostSnapshot
{
    enum class TStatus
    {
        Taken,       // Values hold the panel, Row the selected row
        NoSelection, // no row is selected: nothing may be sent
        Refused,     // a value cannot be sent; the host tells the user which
    };
    TStatus Status = TStatus::NoSelection;
    std::size_t Row = 0;
    SettingsSnapshot Values; // Mac is filled in by the worker from the record at Row
    std::string Refusal;     // why, when Refused; the host tells the user after its call returned
};

// The worker's only way to its owner. The worker runs every call on the host's thread and waits
// until it returns, so an implementation may touch its widgets freely.
class TListThrdHost
{
public:
    virtual ~TListThrdHost() = default;

    // New records are in Devices: raise the row count to the list's count.
    virtual void ShowDeviceCount() = 0;
    // The record at row was rewritten by a confirmed update: show it again if it is the one
    // selected, and repaint the list.
    virtual void RefreshSelected(std::size_t row) = 0;
    // The outcome of the update: 0 success, 1 failure.
    virtual void ShowUpdateResult(std::uint8_t updateResult) = 0;
    // The panel's values at the moment the update begins. It must return at once: a message
    // about a value that cannot be sent is shown after it has returned.
    virtual THostSnapshot TakeSnapshot() = 0;
    // The discovery request left without error.
    virtual void Beep() = 0;
    // A module confirmed an update.
    virtual void Tone(int hz, std::chrono::milliseconds length) = 0;
    // The collection of a search is over (its pause follows).
    virtual void SearchFinished() {}
    // No request could leave: the destination names nothing, cannot be sent to, or no socket
    // could be opened. The window's search stays silent about it.
    virtual void ShowDestinationError(const std::string& /*reason*/) {}
};

} // namespace qorvel

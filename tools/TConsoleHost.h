#pragma once

#include "TListThrd.h"
#include "TListThrdHost.h"

#include <cstdio>
#include <string>

namespace qorvel {

// What the command line asked for.
struct TConsoleJob
{
    enum class TKind
    {
        Search,
        Get,
        Set,
    };
    enum class TOutput
    {
        Text, // aligned columns under a header
        Json, // JSON Lines, one module file per line
        Csv,  // a header line and one line per module
    };
    TKind Kind = TKind::Search;
    TOutput Output = TOutput::Text;
    bool LiveCount = false;               // "searching… 3 found" on stderr
    std::string Mac;                      // Get, Set: the module
    std::optional<SettingsSnapshot> From; // Set: written instead of what the module announced
    std::function<void(SettingsSnapshot&)> Changes; // Set: applied over those values
};

// The worker's host on a terminal: prints modules as they are found, or the one asked for, and,
// for a set, supplies the snapshot and reports the outcome. It ends the event loop with the exit
// code when done.
class TConsoleHost final : public TListThrdHost
{
public:
    static constexpr int ExitDone = 0; // search, get
    static constexpr int ExitConfirmed = 0;
    static constexpr int ExitNotConfirmed = 1;
    static constexpr int ExitNotFound = 3;
    static constexpr int ExitDestination = 4;

    explicit TConsoleHost(TConsoleJob job) : Job(std::move(job)) {}

    // Presses Search on the worker; everything else follows from the worker's calls.
    void Begin(TListThrd& worker);

    void ShowDeviceCount() override;
    void RefreshSelected(std::size_t) override {}
    void ShowUpdateResult(std::uint8_t updateResult) override;
    THostSnapshot TakeSnapshot() override;
    void Beep() override {}
    void Tone(int, std::chrono::milliseconds) override {}
    void SearchFinished() override;
    void ShowDestinationError(const std::string& reason) override;

    // Ctrl+C or a termination request: ends at once, saying what was left undone.
    void Interrupted(int signal);

private:
    void Print(const TDItem& item);
    void ShowCount(bool final) const;
    void Done(int code);
    // The row of the module the job names in the search's list, if it answered.
    [[nodiscard]] std::optional<std::size_t> FindRow(const std::vector<TDItem>& found) const;

    const TConsoleJob Job;
    TListThrd* Worker = nullptr;
    std::uint64_t Press = 0;
    std::size_t Printed = 0;
    bool HeaderShown = false;
    bool Searching = true;
    bool Finished = false;
    std::string DestinationError;
    std::optional<std::size_t> Row;
};

} // namespace qorvel

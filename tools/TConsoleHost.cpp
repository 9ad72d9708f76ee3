/*
 * Runs one command-line job through the worker's callbacks. Begin stores the worker and the number
 * returned by RequestSearch. ShowDeviceCount prints each newly counted module during a search.
 * SearchFinished ends a search or get, or for a set finds the named module and asks the worker for
 * its settings; TakeSnapshot then supplies the values to write and ShowUpdateResult reports the
 * outcome. Every ending goes through Done, so only the first exit code reaches the event loop and
 * later callbacks or an interrupt cannot change it.
 */
#include "TConsoleHost.h"

#include "ModuleFile.h"
#include "TRecordFormat.h"

#include <QCoreApplication>

#include <iostream>

namespace qorvel {

void TConsoleHost::Begin(TListThrd& worker)
{
    Worker = &worker;
    // Press is passed back to DeviceCountFor on every ShowDeviceCount.
    Press = worker.RequestSearch();
    // Draws the first "searching… 0 found" line when the live count is on.
    ShowCount(false);
}

void TConsoleHost::Print(const TDItem& item)
{
    // Text and CSV print their header only before the first module, tracked by HeaderShown; JSON
    // Lines have none.
    switch (Job.Output) {
    case TConsoleJob::TOutput::Json:
        std::cout << RecordJson(item) << '\n';
        break;
    case TConsoleJob::TOutput::Csv:
        // The CSV lines end in CRLF themselves.
        if (!HeaderShown) {
            std::cout << RecordCsvHeader();
            HeaderShown = true;
        }
        std::cout << RecordCsv(item);
        break;
    case TConsoleJob::TOutput::Text:
        if (!HeaderShown) {
            std::cout << RecordHeader() << '\n';
            HeaderShown = true;
        }
        std::cout << RecordText(item) << '\n';
        break;
    }
    // Flushing after each module lets a reader on a pipe see it at once.
    std::cout.flush();
}

void TConsoleHost::ShowCount(bool final) const
{
    if (!Job.LiveCount) {
        return;
    }
    // "\r" returns to the start of the line and "\033[K" erases it, so the count is rewritten in
    // place and the final call leaves the line blank for later messages.
    if (final) {
        std::cerr << "\r\033[K" << std::flush;
    } else {
        std::cerr << "\r\033[Ksearching\u2026 " << Printed << " found" << std::flush;
    }
}

void TConsoleHost::ShowDeviceCount()
{
    if (Worker == nullptr || !Searching) {
        return;
    }
    // Printed is also the index of the next unseen module, so each row from 0 to count-1 is
    // handled once across calls; for get and set, rows are only counted, not printed.
    const std::size_t count = Worker->DeviceCountFor(Press);
    for (; Printed < count; ++Printed) {
        const auto item = Worker->DeviceAt(Printed);
        if (item && Job.Kind == TConsoleJob::TKind::Search) {
            if (Job.LiveCount) {
                // Clears the status line so the module's line does not follow the count text on a
                // shared terminal.
                std::cerr << "\r\033[K";
            }
            Print(*item);
        }
    }
    ShowCount(false);
}

void TConsoleHost::SearchFinished()
{
    // The first finish clears Searching, so a second call does nothing.
    if (!Searching) {
        return;
    }
    Searching = false;
    ShowCount(true);
    // A destination error reported during the search outranks any result.
    if (!DestinationError.empty()) {
        Done(ExitDestination);
        return;
    }
    if (Job.Kind == TConsoleJob::TKind::Search) {
        // A spreadsheet still wants its columns when nobody answered.
        if (Job.Output == TConsoleJob::TOutput::Csv && !HeaderShown) {
            std::cout << RecordCsvHeader() << std::flush;
        }
        Done(ExitDone);
        return;
    }
    const std::vector<TDItem> found = Worker->DevicesSnapshot();
    // FindRow takes the first matching MAC, so with two matches the lower row is used.
    Row = FindRow(found);
    if (!Row) {
        std::cerr << "qorvel-cli: no module with MAC " << Job.Mac << " answered the search ("
                  << found.size() << " modules did)\n";
        Done(ExitNotFound);
        return;
    }
    if (Job.Kind == TConsoleJob::TKind::Get) {
        Print(found[*Row]);
        Done(ExitDone);
        return;
    }
    // The set goes on when the worker calls TakeSnapshot and then ShowUpdateResult.
    Worker->RequestSettings();
}

std::optional<std::size_t> TConsoleHost::FindRow(const std::vector<TDItem>& found) const
{
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (MacEquals(found[i].Mac, Job.Mac)) {
            return i;
        }
    }
    return std::nullopt;
}

THostSnapshot TConsoleHost::TakeSnapshot()
{
    THostSnapshot snapshot;
    // With no row, or nothing at that row, the default snapshot without the Taken status is
    // returned.
    const auto item = Row ? Worker->DeviceAt(*Row) : std::nullopt;
    if (!item) {
        return snapshot;
    }
    snapshot.Status = THostSnapshot::TStatus::Taken;
    snapshot.Row = *Row;
    // Job.From replaces what the module announced, and Changes is applied on top, so a NAME=VALUE
    // argument overrides both.
    snapshot.Values = Job.From ? *Job.From : SnapshotFromItem(*item);
    if (Job.Changes) {
        Job.Changes(snapshot.Values);
    }
    return snapshot;
}

void TConsoleHost::ShowDestinationError(const std::string& reason)
{
    // Only the first reason is printed, but the latest is kept; any reason makes the job end with
    // ExitDestination.
    if (DestinationError.empty()) {
        std::cerr << "qorvel-cli: " << reason << "\n";
    }
    DestinationError = reason;
}

void TConsoleHost::Interrupted(int signal)
{
    if (Finished) {
        return;
    }
    ShowCount(true);
    if (Job.Kind == TConsoleJob::TKind::Set) {
        std::cerr << "qorvel-cli: interrupted; the settings were not confirmed\n";
        Done(ExitNotConfirmed);
    } else {
        std::cerr << "qorvel-cli: interrupted\n";
        // 128 plus the signal number, e.g. 130 for SIGINT (2).
        Done(128 + signal);
    }
}

void TConsoleHost::ShowUpdateResult(std::uint8_t updateResult)
{
    if (!DestinationError.empty()) {
        Done(ExitDestination);
        return;
    }
    // Any nonzero result counts as not confirmed.
    if (updateResult != 0) {
        std::cerr << "Parameter update error!\n";
        Done(ExitNotConfirmed);
        return;
    }
    if (const auto item = Worker->DeviceAt(*Row)) {
        Print(*item);
    }
    Done(ExitConfirmed);
}

void TConsoleHost::Done(int code)
{
    if (Finished) {
        return;
    }
    Finished = true;
    // exec returns this code once control is back in the event loop.
    QCoreApplication::exit(code);
}

} // namespace qorvel

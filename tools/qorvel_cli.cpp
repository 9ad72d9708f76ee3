// qorvel-cli: search for modules, show a module's settings and write them from a terminal, through
// the same worker as the window.
#include "ModuleFile.h"
#include "QorvelVersion.h"
#include "TConsoleHost.h"
#include "TListThrd.h"
#include "TRecordFormat.h"
#include "TSettingChanges.h"
#include "TSettingsFile.h"
#include "TStopRequest.h"
#include "TerminalCheck.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <iostream>
#include <mutex>

namespace {

using namespace qorvel;

// The status for bad usage, a bad value or a bad file; both UsageError and ValueError return it.
constexpr int ExitUsage = 2;
// How soon Ctrl+C is noticed.
constexpr int StopCheckInterval = 50;

// What --help says beyond the options, which the parser lists itself.
const char* const Description =
    "Searches for relay modules, shows a module's settings and writes them, through the same\n"
    "worker as the window.\n"
    "\n"
    "Commands:\n"
    "  search               sends one discovery request and prints every module that answers,\n"
    "                       as it answers.\n"
    "  get MAC              searches and prints the settings of the module with that MAC; with\n"
    "                       --json they are a module file: get MAC --json > FILE saves them.\n"
    "  set MAC NAME=VALUE... searches, finds the module by MAC, starts from the values it\n"
    "                       announced, applies the changes and writes them; prints the record\n"
    "                       the module confirmed.\n"
    "  adapters             lists the network adapters a search would send by, and sends\n"
    "                       nothing.\n"
    "  set MAC --from FILE [NAME=VALUE...]\n"
    "                       the same, starting from the module file FILE instead; the module\n"
    "                       written is the one with the MAC given. A bad FILE is refused before\n"
    "                       anything is sent.\n"
    "\n"
    "NAME is LIp, Port, Subnet, Gateway, Ip1, Port1 ... Ip4, Port4 (an address is four groups\n"
    "of 0 to 255, a port 0 to 65535), or Dhcp, M2P, Server, O2CommFail set to on or off.\n"
    "\n"
    "A module file is one JSON object, as --json prints it, with the keys Mac, LIp, Port,\n"
    "Subnet, Gateway, Flags, Ip1, Port1 ... Ip4, Port4, Ver. Every key but Mac and Ver must be\n"
    "there and no other; addresses are texts, ports numbers, Flags the sum of Dhcp 256, M2P 512,\n"
    "O2CommFail 1024 and Server 32768. Mac and Ver are the module's own and never written.\n"
    "--csv prints the same columns as CSV (RFC 4180) for a spreadsheet.\n"
    "\n"
    "Requests go where ./Qorvel.ini says ([adm] Ip=, port=), by default to the broadcast\n"
    "address 255.255.255.255, port 4501; --ip and --port override the file. To that broadcast\n"
    "address a request goes out of every adapter that is up and can broadcast, unless the file\n"
    "says AllAdapters=0.\n"
    "\n"
    "Exit status: 0 done (set: confirmed), 1 not confirmed (also when interrupted), 2 bad\n"
    "usage, value or file, 3 no module with that MAC answered, 4 the request could not be sent:\n"
    "the destination names nothing, cannot be sent to, or no socket could be opened.";

// The parser's help, kept for the usage errors.
std::string Usage;

// Prints the message and then the whole help kept in Usage, and returns 2, so a caller in main or
// a Prepare function can return its result directly.
int UsageError(const std::string& message)
{
    std::cerr << "qorvel-cli: " << message << "\n\n" << Usage;
    return ExitUsage;
}

// A value the request could not carry as meant: nothing is sent.
int ValueError(const std::string& message)
{
    // No help text here: the arguments were well formed, only a value was not; the message says
    // nothing left the program.
    std::cerr << "qorvel-cli: " << message << "\nNothing was sent.\n";
    return ExitUsage;
}

// What a command is given: its own arguments (after its name) and the file of --from.
struct TCommandInput
{
    QStringList Arguments;
    // Set only when --from was given; main refuses --from for every command whose TakesFrom is
    // false, so only set sees it.
    std::optional<QString> From;
};

// Fills the job from the command's input; an exit status instead when the program is to stop
// before anything is sent.
using TPrepare = std::optional<int> (*)(const TCommandInput& input, TConsoleJob& job);

// Stores the text in job.Mac before checking it; returns nothing when ParseMac accepts it,
// otherwise status 2 with the text shown through PrintableText.
std::optional<int> TakeMac(const QString& text, TConsoleJob& job)
{
    job.Mac = text.toStdString();
    if (!ParseMac(job.Mac)) {
        return ValueError("\"" + PrintableText(job.Mac) +
                          "\" is not a MAC; it needs six pairs of hex digits joined by \":\"");
    }
    return std::nullopt;
}

// What a search would use, without sending anything.
int ListAdapters(const TTargetSettings& target)
{
    // A single empty entry means no adapter is chosen and the routing table decides; otherwise
    // each entry names an adapter a request would leave by.
    const auto ways = TListThrd::WaysOut(target);
    const std::string destination = target.Ip + ":" + std::to_string(target.Port);
    if (ways.size() == 1 && !ways.front()) {
        std::cout << "Requests to " << destination
                  << " go one way, the one the routing table picks.\n";
        return 0;
    }
    std::cout << "Requests to " << destination << " leave by each of these adapters:\n";
    for (const auto& way : ways) {
        std::cout << "  " << way->Name << "  " << way->Address << "  (index " << way->Index
                  << ")\n";
    }
    return 0;
}

// Refuses any argument after search, naming the first one in the message.
std::optional<int> PrepareSearch(const TCommandInput& input, TConsoleJob& job)
{
    if (!input.Arguments.isEmpty()) {
        return UsageError("search takes no arguments, got " + input.Arguments[0].toStdString());
    }
    job.Kind = TConsoleJob::TKind::Search;
    return std::nullopt;
}

std::optional<int> PrepareGet(const TCommandInput& input, TConsoleJob& job)
{
    // Exactly one argument, the MAC; "get" alone or "get A B" is a usage error.
    if (input.Arguments.size() != 1) {
        return UsageError("get needs one MAC");
    }
    job.Kind = TConsoleJob::TKind::Get;
    return TakeMac(input.Arguments[0], job);
}

std::optional<int> PrepareSet(const TCommandInput& input, TConsoleJob& job)
{
    // With --from the MAC alone is enough and changes are optional; without it at least one
    // NAME=VALUE must follow, so "set MAC" gives a size of 1, below 2, and is refused.
    if (input.Arguments.size() < (input.From ? 1 : 2)) {
        return UsageError("set needs a MAC and at least one NAME=VALUE, or --from FILE");
    }
    job.Kind = TConsoleJob::TKind::Set;
    // The MAC is checked before the file is read, so a bad MAC is reported even when the file is
    // bad too.
    if (const auto stop = TakeMac(input.Arguments[0], job)) {
        return stop;
    }
    if (input.From) {
        // A file that cannot be read or parsed stops the program here with status 2, before the
        // worker exists and before anything is sent.
        const TRecordRead read = ReadModuleFile(*input.From);
        if (!read.Record) {
            return ValueError(input.From->toStdString() + ": " + read.Problem);
        }
        job.From = SnapshotFromItem(*read.Record);
    }
    TSettingChanges changes;
    // Starts at 1 to skip the MAC; each NAME=VALUE is checked now, and the first problem ends the
    // program with status 2.
    for (qsizetype i = 1; i < input.Arguments.size(); ++i) {
        if (const auto problem = changes.Add(input.Arguments[i].toStdString())) {
            return ValueError(*problem);
        }
    }
    // The lambda holds its own copy of the changes, so it stays valid after this function returns;
    // the job applies them later to the settings it starts from.
    job.Changes = [changes](SettingsSnapshot& s) { changes.ApplyTo(s); };
    return std::nullopt;
}

// Fills nothing in the job: adapters is answered in main without starting the worker.
std::optional<int> PrepareAdapters(const TCommandInput& input, TConsoleJob&)
{
    if (!input.Arguments.isEmpty()) {
        return UsageError("adapters takes no arguments, got " + input.Arguments[0].toStdString());
    }
    return std::nullopt;
}

// TakesFrom says whether --from is allowed with the command; RunsTheWorker false makes main list
// adapters instead of starting the worker and the event loop.
struct TCommand
{
    const char* Name;
    TPrepare Prepare;
    bool TakesFrom = false;
    bool RunsTheWorker = true;
};

// Looked up by exact name with find_if; each name appears once, so the first match is the only
// one.
const std::vector<TCommand> Commands = {
    {"search", PrepareSearch},
    {"get", PrepareGet},
    {"set", PrepareSet, true},
    {"adapters", PrepareAdapters, false, false},
};

} // namespace

int main(int argc, char** argv)
{
    // The application object comes first: the parser reads QCoreApplication::arguments and the
    // worker's run needs its event loop.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("qorvel-cli");
    QCoreApplication::setApplicationVersion(Version);

    QCommandLineParser parser;
    parser.setApplicationDescription(Description +
                                     QString::fromStdString("\n\n" + ManualNote("qorvel-cli")));
    // Options may follow the command and its arguments, so "get MAC --json" works as well as
    // "--json get MAC".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addPositionalArgument(
        "command", "search, get, set or adapters, and what the command needs.",
        "search | get MAC | set MAC [--from FILE] [NAME=VALUE...] | adapters");
    // The help and version options are kept so main can test them itself after parse, instead of
    // letting process decide the exit status.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption ip("ip", "Send requests to ADDR instead of the settings file's.",
                                "ADDR");
    const QCommandLineOption port("port", "Send requests to port N instead of the file's.", "N");
    const QCommandLineOption json("json", "Print JSON Lines, one module file per module.");
    const QCommandLineOption csv("csv", "Print CSV: a header line, then one line per module.");
    const QCommandLineOption from("from", "set: start from the module file FILE.", "FILE");
    const QCommandLineOption wire("wire", "Print every datagram sent and received to stderr.");
    parser.addOptions({ip, port, json, csv, from, wire});
    // Taken before parsing so every usage error, including one from the parser, can print it.
    Usage = parser.helpText().toStdString();
    // parse rather than process, so an unknown option ends through UsageError with status 2 and
    // the help.
    if (!parser.parse(QCoreApplication::arguments())) {
        return UsageError(parser.errorText().toStdString());
    }
    // Printed to standard output with status 0, unlike the usage errors, which go to standard
    // error.
    if (parser.isSet(help)) {
        std::cout << Usage;
        return 0;
    }
    if (parser.isSet("help-all")) {
        parser.process(QCoreApplication::arguments()); // prints the help with Qt's options, exits
    }
    if (parser.isSet(version)) {
        // showVersion prints the version and ends the process.
        parser.showVersion();
    }
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        return UsageError("no command given");
    }
    // takeFirst leaves only the command's own arguments in positional, which is what each Prepare
    // function checks.
    const QString name = positional.takeFirst();
    const auto command = std::find_if(Commands.begin(), Commands.end(),
                                      [&](const TCommand& c) { return name == c.Name; });
    if (command == Commands.end()) {
        return UsageError("unknown command " + name.toStdString());
    }
    // Checked before Prepare, so "get MAC --from FILE" is refused without the file being read.
    if (parser.isSet(from) && !command->TakesFrom) {
        return UsageError("--from goes with set only");
    }
    if (parser.isSet(json) && parser.isSet(csv)) {
        return UsageError("--json and --csv exclude each other");
    }

    // Runs after the usage checks and before any output a command writes to standard output, so
    // CSV lines keep their CRLF as written.
    WriteStandardOutputAsBytes();
    TConsoleJob job;
    job.Output = parser.isSet(json)  ? TConsoleJob::TOutput::Json
                 : parser.isSet(csv) ? TConsoleJob::TOutput::Csv
                                     : TConsoleJob::TOutput::Text;
    // The live count is drawn on standard error only when that is a terminal and --wire is off,
    // since the wire lines also go to standard error and would break the count redrawn in place.
    job.LiveCount = ErrorStreamIsTerminal() && !parser.isSet(wire);
    TCommandInput input{positional, std::nullopt};
    if (parser.isSet(from)) {
        input.From = parser.value(from);
    }
    // A Prepare function that returns a status ends the program here; nothing has been sent yet.
    if (const auto stop = command->Prepare(input, job)) {
        return *stop;
    }

    TListThrdOptions options;
    if (parser.isSet(ip)) {
        options.TargetIp = parser.value(ip).toStdString();
    }
    if (parser.isSet(port)) {
        // A value the parser refuses is a usage error with status 2; --ip is passed on unchecked.
        const auto value = ParsePortValue(parser.value(port).toStdString());
        if (!value) {
            return UsageError("--port: \"" + parser.value(port).toStdString() +
                              "\" is not a port; it needs a number from 1 to 65535");
        }
        options.TargetPort = *value;
    }
    if (parser.isSet(wire)) {
        // The static mutex serialises calls to the tap, so the lines of one event are never mixed
        // with another's when the tap is called from more than one thread.
        options.WireTap = [](const TWireEvent& event) {
            static std::mutex mutex;
            const std::lock_guard lock(mutex);
            switch (event.Direction) {
            case TWireDirection::Sent:
                std::cerr << "sent to " << event.Peer
                          << (event.Adapter.empty() ? "" : " via " + event.Adapter);
                break;
            case TWireDirection::Received:
                std::cerr << "received from " << event.Peer;
                break;
            // A note prints only its text and returns, skipping the byte count and dump below.
            case TWireDirection::Note:
                std::cerr << "note: " << event.Datagram << "\n" << std::flush;
                return;
            }
            // Sent and received datagrams both end here: their size, then a printable form of
            // their bytes.
            std::cerr << " (" << event.Datagram.size() << " bytes)\n"
                      << PrintableDatagram(event.Datagram) << std::flush;
        };
    }

    // The target is resolved from the options and the settings file just as a search would resolve
    // it, then listed; no socket is opened and no event loop runs.
    if (!command->RunsTheWorker) {
        return ListAdapters(TListThrd::ResolveTarget(options));
    }

    // Installed before the worker starts, so Ctrl+C from then on only sets the flag; its
    // destructor restores default handling when main returns.
    const TStopRequest stop;
    // The host owns the job and the worker is given the host; Begin starts the job on that worker.
    TConsoleHost host(std::move(job));
    TListThrd worker(host, std::move(options));
    host.Begin(worker);
    // The signal handler can only set a flag, so a timer reads it every 50 ms; Interrupted is
    // called on every tick after the signal, not once.
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, [&host] {
        if (TStopRequest::Requested()) {
            host.Interrupted(TStopRequest::Signal());
        }
    });
    stopCheck.start(StopCheckInterval);
    // The status main returns is whatever the event loop returns.
    const int code = QCoreApplication::exec();
    // Stopped after the event loop ends and before the worker and then the host are destroyed, in
    // reverse order of declaration.
    worker.Stop();
    return code;
}

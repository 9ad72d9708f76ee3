// qorvel-cli: search for modules and write a module's settings from a terminal, through the same
// worker as the window.
#include "QorvelVersion.h"
#include "TConsoleHost.h"
#include "TListThrd.h"
#include "TRecordFormat.h"
#include "TSettingsFile.h"
#include "TStopRequest.h"
#include "TerminalCheck.h"
#include "Validation.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <iostream>
#include <map>
#include <mutex>

namespace {

using namespace qorvel;

constexpr int ExitUsage = 2;
// How soon Ctrl+C is noticed.
constexpr int StopCheckInterval = 50;

// What --help says beyond the options, which the parser lists itself.
const char* const Description =
    "Searches for relay modules and writes a module's settings, through the same worker as the\n"
    "window.\n"
    "\n"
    "Commands:\n"
    "  search               sends one discovery request and prints every module that answers,\n"
    "                       as it answers.\n"
    "  set MAC NAME=VALUE... searches, finds the module by MAC, starts from the values it\n"
    "                       announced, applies the changes and writes them; prints the record\n"
    "                       the module confirmed.\n"
    "  adapters             lists the network adapters a search would send by, and sends\n"
    "                       nothing.\n"
    "\n"
    "NAME is LIp, Port, Subnet, Gateway, Ip1, Port1 ... Ip4, Port4 (an address is four groups\n"
    "of 0 to 255, a port 0 to 65535), or Dhcp, M2P, Server, O2CommFail set to on or off.\n"
    "\n"
    "Requests go where ./Qorvel.ini says ([adm] Ip=, port=), by default to the broadcast\n"
    "address 255.255.255.255, port 4501; --ip and --port override the file. To that broadcast\n"
    "address a request goes out of every adapter that is up and can broadcast, unless the file\n"
    "says AllAdapters=0.\n"
    "\n"
    "Exit status: 0 done (set: confirmed), 1 not confirmed (also when interrupted), 2 bad usage\n"
    "or value, 3 no module with that MAC answered, 4 the request could not be sent: the\n"
    "destination names nothing, cannot be sent to, or no socket could be opened.";

// The parser's help, kept for the usage errors.
std::string Usage;

int UsageError(const std::string& message)
{
    std::cerr << "qorvel-cli: " << message << "\n\n" << Usage;
    return ExitUsage;
}

// A value the request could not carry as meant: nothing is sent.
int ValueError(const std::string& message)
{
    std::cerr << "qorvel-cli: " << message << "\nNothing was sent.\n";
    return ExitUsage;
}

struct TChange
{
    std::string Name;
    std::string Value;
};

enum class TFieldKind
{
    Address,
    Port,
    Flag,
};

struct TField
{
    const char* Name;
    TFieldKind Kind;
    std::string SettingsSnapshot::*Text; // address and port fields
};

const std::vector<TField>& Fields()
{
    static const std::vector<TField> fields = {
        {"LIp", TFieldKind::Address, &SettingsSnapshot::LIp},
        {"Port", TFieldKind::Port, &SettingsSnapshot::Port},
        {"Subnet", TFieldKind::Address, &SettingsSnapshot::Subnet},
        {"Gateway", TFieldKind::Address, &SettingsSnapshot::Gateway},
        {"Ip1", TFieldKind::Address, &SettingsSnapshot::Ip1},
        {"Port1", TFieldKind::Port, &SettingsSnapshot::Port1},
        {"Ip2", TFieldKind::Address, &SettingsSnapshot::Ip2},
        {"Port2", TFieldKind::Port, &SettingsSnapshot::Port2},
        {"Ip3", TFieldKind::Address, &SettingsSnapshot::Ip3},
        {"Port3", TFieldKind::Port, &SettingsSnapshot::Port3},
        {"Ip4", TFieldKind::Address, &SettingsSnapshot::Ip4},
        {"Port4", TFieldKind::Port, &SettingsSnapshot::Port4},
        {"Dhcp", TFieldKind::Flag, nullptr},
        {"M2P", TFieldKind::Flag, nullptr},
        {"Server", TFieldKind::Flag, nullptr},
        {"O2CommFail", TFieldKind::Flag, nullptr},
    };
    return fields;
}

const TField* FindField(const std::string& name)
{
    for (const auto& field : Fields()) {
        if (QString::fromStdString(name).compare(field.Name, Qt::CaseInsensitive) == 0) {
            return &field;
        }
    }
    return nullptr;
}

// Checks one NAME=VALUE; on success adds what it changes to the snapshot's edits.
std::optional<std::string> CheckChange(const std::string& argument,
                                       std::vector<std::function<void(SettingsSnapshot&)>>& edits)
{
    const auto equals = argument.find('=');
    if (equals == std::string::npos || equals == 0) {
        return "\"" + argument + "\" is not NAME=VALUE";
    }
    const std::string name = argument.substr(0, equals);
    const std::string value = argument.substr(equals + 1);
    const TField* field = FindField(name);
    if (field == nullptr) {
        if (QString::fromStdString(name).compare("Mac", Qt::CaseInsensitive) == 0 ||
            QString::fromStdString(name).compare("Ver", Qt::CaseInsensitive) == 0) {
            return name + " is the module's own and cannot be set";
        }
        std::string names;
        for (const auto& f : Fields()) {
            names += names.empty() ? f.Name : std::string(", ") + f.Name;
        }
        return "unknown field " + name + "; one of " + names;
    }
    const bool spaced = value.find(' ') != std::string::npos;
    switch (field->Kind) {
    case TFieldKind::Address:
        if (spaced || CheckAddressText(value) != TFieldCheck::Ok) {
            return std::string(field->Name) + ": \"" + value +
                   "\" is not an address; it needs four groups of 0 to 255, like 192.0.2.77";
        }
        break;
    case TFieldKind::Port:
        if (spaced || value.empty() || CheckPortText(value) != TFieldCheck::Ok) {
            return std::string(field->Name) + ": \"" + value +
                   "\" is not a port; it needs a number from 0 to 65535";
        }
        break;
    case TFieldKind::Flag:
        if (value != "on" && value != "off") {
            return std::string(field->Name) + ": \"" + value + "\" must be on or off";
        }
        break;
    }
    const std::string fieldName = field->Name;
    const bool on = value == "on";
    if (field->Text != nullptr) {
        const auto member = field->Text;
        edits.push_back([member, value](SettingsSnapshot& s) { s.*member = value; });
    } else if (fieldName == "Dhcp") {
        edits.push_back(
            [on](SettingsSnapshot& s) { s.IpCM = on ? TIpConfig::Dhcp : TIpConfig::Static; });
    } else if (fieldName == "M2P") {
        edits.push_back(
            [on](SettingsSnapshot& s) { s.OM = on ? TOperationMode::M2P : TOperationMode::P2P; });
    } else if (fieldName == "Server") {
        edits.push_back([on](SettingsSnapshot& s) { s.Server = on; });
    } else {
        edits.push_back([on](SettingsSnapshot& s) { s.O2 = on; });
    }
    return std::nullopt;
}

// What a search would use, without sending anything.
int ListAdapters(const TTargetSettings& target)
{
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("qorvel-cli");
    QCoreApplication::setApplicationVersion(Version);

    QCommandLineParser parser;
    parser.setApplicationDescription(Description +
                                     QString::fromStdString("\n\n" + ManualNote("qorvel-cli")));
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addPositionalArgument("command", "search, set or adapters, and what set needs.",
                                 "search | set MAC NAME=VALUE... | adapters");
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption ip("ip", "Send requests to ADDR instead of the settings file's.",
                                "ADDR");
    const QCommandLineOption port("port", "Send requests to port N instead of the file's.", "N");
    const QCommandLineOption json("json", "Print JSON Lines, one object per module.");
    const QCommandLineOption wire("wire", "Print every datagram sent and received to stderr.");
    parser.addOptions({ip, port, json, wire});
    Usage = parser.helpText().toStdString();
    if (!parser.parse(QCoreApplication::arguments())) {
        return UsageError(parser.errorText().toStdString());
    }
    if (parser.isSet(help)) {
        std::cout << Usage;
        return 0;
    }
    if (parser.isSet("help-all")) {
        parser.process(QCoreApplication::arguments()); // prints the help with Qt's options, exits
    }
    if (parser.isSet(version)) {
        parser.showVersion();
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        return UsageError("no command given");
    }

    TConsoleJob job;
    job.Json = parser.isSet(json);
    job.LiveCount = ErrorStreamIsTerminal() && !parser.isSet(wire);
    const QString command = positional.first();
    const bool listAdapters = command == "adapters";
    if (command == "search" || listAdapters) {
        if (positional.size() > 1) {
            return UsageError(command.toStdString() + " takes no arguments, got " +
                              positional[1].toStdString());
        }
    } else if (command == "set") {
        if (positional.size() < 3) {
            return UsageError("set needs a MAC and at least one NAME=VALUE");
        }
        job.Kind = TConsoleJob::TKind::Set;
        job.Mac = positional[1].toStdString();
        if (!ParseMac(job.Mac)) {
            return ValueError("\"" + job.Mac +
                              "\" is not a MAC; it needs six pairs of hex digits joined by \":\"");
        }
        std::vector<std::function<void(SettingsSnapshot&)>> edits;
        for (qsizetype i = 2; i < positional.size(); ++i) {
            if (const auto problem = CheckChange(positional[i].toStdString(), edits)) {
                return ValueError(*problem);
            }
        }
        job.Changes = [edits](SettingsSnapshot& s) {
            for (const auto& edit : edits) {
                edit(s);
            }
        };
    } else {
        return UsageError("unknown command " + command.toStdString());
    }

    TListThrdOptions options;
    if (parser.isSet(ip)) {
        options.TargetIp = parser.value(ip).toStdString();
    }
    if (parser.isSet(port)) {
        const auto value = ParsePortValue(parser.value(port).toStdString());
        if (!value) {
            return UsageError("--port: \"" + parser.value(port).toStdString() +
                              "\" is not a port; it needs a number from 1 to 65535");
        }
        options.TargetPort = *value;
    }
    if (parser.isSet(wire)) {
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
            case TWireDirection::Note:
                std::cerr << "note: " << event.Datagram << "\n" << std::flush;
                return;
            }
            std::cerr << " (" << event.Datagram.size() << " bytes)\n"
                      << PrintableDatagram(event.Datagram) << std::flush;
        };
    }

    if (listAdapters) {
        return ListAdapters(TListThrd::ResolveTarget(options));
    }

    const TStopRequest stop;
    TConsoleHost host(std::move(job));
    TListThrd worker(host, std::move(options));
    host.Begin(worker);
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, [&host] {
        if (TStopRequest::Requested()) {
            host.Interrupted(TStopRequest::Signal());
        }
    });
    stopCheck.start(StopCheckInterval);
    const int code = QCoreApplication::exec();
    worker.Stop();
    return code;
}

// qorvel-sim: simulated relay modules for tests, benchmarks, the demo and anyone without hardware.
#include "QorvelVersion.h"
#include "TSimulator.h"
#include "TStopRequest.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

namespace {

// Status 2 for a bad argument or value; a failure to bind in main returns 1 instead.
int Fail(const QString& message)
{
    std::cerr << "qorvel-sim: " << message.toStdString() << "\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("qorvel-sim");
    QCoreApplication::setApplicationVersion(qorvel::Version);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Simulated relay modules. Answers each discovery request with one announcement per\n"
        "module, sent to the requester's address and port, and each settings request that\n"
        "bears one of its MACs with a confirmation carrying the new values.\n\n"
        "It binds to loopback (127.0.0.1) unless --bind says otherwise; binding elsewhere puts\n"
        "it on a real network. Module addresses come from 192.0.2.0/24 and are data only.\n"
        "Runs until interrupted (Ctrl+C or SIGTERM).");
    parser.addHelpOption();
    parser.addVersionOption();
    // Binding to loopback by default keeps the simulated modules off any real network.
    const QCommandLineOption bind("bind", "Address to listen on (default 127.0.0.1; ::1 works).",
                                  "ADDR", "127.0.0.1");
    const QCommandLineOption port(
        "port", "UDP port to listen on; 0 picks a free one (default 4501).", "N", "4501");
    const QCommandLineOption portFile("port-file", "Write the port listened on to FILE.", "FILE");
    const QCommandLineOption modules("modules", "Number of modules (default 3).", "N", "3");
    const QCommandLineOption firstModule(
        "first-module", "Index of the first module, which gives its MAC (default 0).", "N", "0");
    const QCommandLineOption lowercase("lowercase-mac", "Send MAC digits in lower case.");
    const QCommandLineOption delay("delay-ms", "Wait this long before answering a request.", "N",
                                   "0");
    const QCommandLineOption rate("rate", "Pace announcements at this many per second.",
                                  "PER_SECOND", "0");
    const QCommandLineOption repeat("repeat", "Announce every module N times per request.", "N",
                                    "1");
    const QCommandLineOption confirmDelay("confirm-delay-ms", "Wait this long before confirming.",
                                          "N", "0");
    const QCommandLineOption noConfirm("no-confirm", "Take settings but never confirm them.");
    const QCommandLineOption late("late-announce",
                                  "Send another module's announcement before each confirmation.");
    const QCommandLineOption otherMac("confirm-other-mac",
                                      "Confirm with a MAC that is not the module's.");
    const QCommandLineOption promiscuous(
        "promiscuous", "Add a module that confirms every settings request with its own MAC.");
    const QCommandLineOption junk("junk",
                                  "Send junk datagrams (other tags, short, empty, 60 KiB of noise) "
                                  "before every answer.");
    const QCommandLineOption chatter("chatter-ms",
                                     "After a request, send a junk datagram this often.", "N", "0");
    const QCommandLineOption flood(
        "flood", "After the answers to a search, send N junk datagrams back to back.", "N", "0");
    const QCommandLineOption floodMs("flood-ms", "Keep the flood of --flood going for this long.",
                                     "N", "0");
    const QCommandLineOption floodBytes(
        "flood-bytes", "Size of each junk datagram of --flood (default 61440).", "BYTES", "61440");
    const QCommandLineOption verbose("verbose", "Print every datagram received and sent.");
    parser.addOptions({bind, port,    portFile,     modules,   firstModule, lowercase, delay,
                       rate, repeat,  confirmDelay, noConfirm, late,        otherMac,  promiscuous,
                       junk, chatter, flood,        floodMs,   floodBytes,  verbose});
    // A parse error prints the message and the help to standard error with status 2.
    if (!parser.parse(QCoreApplication::arguments())) {
        return Fail(parser.errorText() + "\n" + parser.helpText());
    }
    // Help goes to standard output with the manual note appended, and status 0.
    if (parser.isSet("help")) {
        std::cout << parser.helpText().toStdString() << "\n"
                  << qorvel::ManualNote("qorvel-sim") << "\n";
        return 0;
    }
    if (parser.isSet("help-all")) {
        parser.process(QCoreApplication::arguments()); // prints the help with Qt's options, exits
    }
    if (parser.isSet("version")) {
        parser.showVersion();
    }
    // The simulator takes options only; any positional argument is an error.
    if (!parser.positionalArguments().isEmpty()) {
        return Fail("unexpected argument " + parser.positionalArguments().first());
    }

    // Accepts a value only when toLong parses all of it and it lies within min and max; "--port
    // 70000" parses but fails the range. out is written even when the check fails.
    const auto number = [&](const QCommandLineOption& option, long min, long max, long& out) {
        bool ok = false;
        out = parser.value(option).toLong(&ok);
        return ok && out >= min && out <= max;
    };
    long firstIndex = 0;
    long portValue = 0, moduleCount = 0, delayMs = 0, repeatCount = 0, confirmMs = 0, chatterMs = 0;
    if (!number(port, 0, 65535, portValue)) {
        return Fail("--port takes 0 to 65535");
    }
    if (!number(modules, 0, 65535, moduleCount)) {
        return Fail("--modules takes 0 to 65535");
    }
    // The upper bound keeps the last module's hhll = index + 1 within four hex digits: with 3
    // modules the first index is at most 65532, the last index 65534, and its hhll 65535.
    if (!number(firstModule, 0, 65535 - moduleCount, firstIndex)) {
        return Fail("--first-module takes 0 to 65535 less the number of modules");
    }
    if (!number(delay, 0, 600000, delayMs) || !number(confirmDelay, 0, 600000, confirmMs) ||
        !number(chatter, 0, 600000, chatterMs)) {
        return Fail("--delay-ms, --confirm-delay-ms and --chatter-ms take 0 to 600000");
    }
    long floodCount = 0, floodSize = 0;
    long floodFor = 0;
    // 65507 bytes is the largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of
    // UDP header.
    if (!number(flood, 0, 10000000, floodCount) || !number(floodBytes, 0, 65507, floodSize) ||
        !number(floodMs, 0, 600000, floodFor)) {
        return Fail("--flood takes 0 to 10000000, --flood-ms 0 to 600000, --flood-bytes 0 to "
                    "65507");
    }
    // At least 1, so every module is announced at least once per request.
    if (!number(repeat, 1, 1000, repeatCount)) {
        return Fail("--repeat takes 1 to 1000");
    }
    bool rateOk = false;
    // Any non-negative number is taken, fractions too; 0 means no pacing.
    const double rateValue = parser.value(rate).toDouble(&rateOk);
    if (!rateOk || rateValue < 0) {
        return Fail("--rate takes a number of datagrams per second, 0 for no pacing");
    }

    // The casts cannot lose values: each number was range-checked above to fit in an int.
    qorvel::TSimBehaviour behaviour;
    behaviour.Modules = static_cast<int>(moduleCount);
    behaviour.FirstModule = static_cast<int>(firstIndex);
    behaviour.LowercaseMac = parser.isSet(lowercase);
    behaviour.Delay = std::chrono::milliseconds(delayMs);
    behaviour.Rate = rateValue;
    behaviour.Repeat = static_cast<int>(repeatCount);
    behaviour.ConfirmDelay = std::chrono::milliseconds(confirmMs);
    behaviour.NoConfirm = parser.isSet(noConfirm);
    behaviour.LateAnnounce = parser.isSet(late);
    behaviour.ConfirmOtherMac = parser.isSet(otherMac);
    behaviour.Promiscuous = parser.isSet(promiscuous);
    behaviour.Chatter = std::chrono::milliseconds(chatterMs);
    behaviour.Flood = static_cast<int>(floodCount);
    behaviour.FloodFor = std::chrono::milliseconds(floodFor);
    behaviour.FloodBytes = static_cast<std::size_t>(floodSize);
    // Without --junk, Prefix stays empty and no junk is sent before answers.
    if (parser.isSet(junk)) {
        behaviour.Prefix = qorvel::JunkDatagrams();
    }

    // Installed before the simulator starts, so a signal from then on only sets the flag the loop
    // below reads.
    const qorvel::TStopRequest stop;
    qorvel::TSimulator simulator(behaviour);
    if (parser.isSet(verbose)) {
        // Line and line feed are joined into one string and written in one insertion, which keeps
        // lines from the serve thread whole.
        simulator.SetLog([](const std::string& line) { std::cerr << line + "\n" << std::flush; });
    }
    std::string error;
    const std::string address = parser.value(bind).toStdString();
    // A failure to bind returns 1, apart from the status 2 of bad arguments.
    if (!simulator.Start(address, static_cast<std::uint16_t>(portValue), error)) {
        std::cerr << "qorvel-sim: " << error << "\n";
        return 1;
    }
    // Written after Start, so it holds the port actually bound even when --port 0 asked for a free
    // one; the temporary stream closes the file at the end of the statement.
    if (parser.isSet(portFile)) {
        std::ofstream(parser.value(portFile).toStdString()) << simulator.Port() << "\n";
    }
    // endl flushes, so a script reading standard output sees the line as soon as the modules
    // answer.
    std::cout << "qorvel-sim: " << moduleCount << " modules on " << address << ":"
              << simulator.Port() << std::endl;

    // Serving happens on the simulator's own thread; the main thread only checks the stop flag
    // every 50 ms.
    while (!qorvel::TStopRequest::Requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The simulator is stopped first and then destroyed before the stop request, which restores
    // default signal handling last.
    simulator.Stop();
    return 0;
}

// Qorvel: finds the relay modules on the LAN and edits their settings.
#include "QorvelVersion.h"
#include "TArtwork.h"
#include "TForm1.h"

#include <QApplication>
#include <QCommandLineParser>

#include <iostream>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Qorvel");
    QApplication::setApplicationVersion(qorvel::Version);
    QApplication::setDesktopFileName(QORVEL_APP_ID);

    // What QApplication left of the command line once it took its own options.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Finds the relay modules on the LAN and edits their settings.\n"
        "Requests go where ./Qorvel.ini says ([adm] Ip=, port=), by default to the broadcast\n"
        "address 255.255.255.255, port 4501.");
    parser.addHelpOption();
    parser.addVersionOption();
    if (!parser.parse(arguments)) {
        std::cerr << "qorvel: " << parser.errorText().toStdString() << "\n";
        return 2;
    }
    if (parser.isSet("help")) {
        std::cout << parser.helpText().toStdString() << "\n"
                  << qorvel::ManualNote("qorvel") << "\n";
        return 0;
    }
    if (parser.isSet("help-all")) {
        parser.process(arguments); // prints the help with Qt's options, exits
    }
    if (parser.isSet("version")) {
        parser.showVersion();
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::cerr << "qorvel: takes no arguments (see --help)\n";
        return 2;
    }

    QApplication::setWindowIcon(qorvel::ProgramIcon());
    qorvel::TForm1 form;
    form.show();
    return QApplication::exec();
}

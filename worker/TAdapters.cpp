/*
 * Lists the adapters that Qt's QNetworkInterface reports as up, not loopback and able to
 * broadcast, each paired with the first IPv4 address it has.
 */
#include "TAdapters.h"

#include <QNetworkInterface>

namespace qorvel {

std::vector<TAdapter> BroadcastAdapters()
{
    std::vector<TAdapter> adapters;
    for (const QNetworkInterface& adapter : QNetworkInterface::allInterfaces()) {
        const auto flags = adapter.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            flags.testFlag(QNetworkInterface::IsLoopBack) ||
            !flags.testFlag(QNetworkInterface::CanBroadcast)) {
            continue;
        }
        for (const QNetworkAddressEntry& entry : adapter.addressEntries()) {
            // Adapters with no IPv4 address are left out, and the break keeps one entry per
            // adapter.
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                adapters.push_back({adapter.index(), adapter.humanReadableName().toStdString(),
                                    entry.ip().toString().toStdString()});
                break;
            }
        }
    }
    return adapters;
}

} // namespace qorvel

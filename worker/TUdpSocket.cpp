/*
 * Wraps one unbound-until-needed QUdpSocket so the worker can send a request to one destination
 * and read answers from any sender. SetDestination must come first: it resolves the address, binds
 * a socket of the matching family and applies any requested receive buffer, and Send, SendVia and
 * ReceiveBufferBytes refuse to work until it has. Every failure passes through Fail, which records
 * a number and words that LastError and ErrorText report until ClearError. Reading goes through
 * the shared TDatagramReceiver, which writes its own failures into the same Error.
 */
#include "TUdpSocket.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QVariant>

namespace qorvel {
namespace {

// A literal address is used as it stands; only otherwise is a name looked up, taking its first
// IPv4 or IPv6 answer. A null result tells SetDestination that nothing was found.
QHostAddress Resolve(const std::string& text)
{
    QHostAddress address;
    if (address.setAddress(QString::fromStdString(text))) {
        return address;
    }
    const QHostInfo info = QHostInfo::fromName(QString::fromStdString(text));
    for (const QHostAddress& candidate : info.addresses()) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol ||
            candidate.protocol() == QAbstractSocket::IPv6Protocol) {
            return candidate;
        }
    }
    return {};
}

// Qt's own words for a failed send are the same whatever went wrong; its error says more.
QString SendFailure(const QUdpSocket& socket)
{
    QString words;
    switch (socket.error()) {
    case QAbstractSocket::NetworkError:
        words = QStringLiteral("no network leads there from this computer");
        break;
    case QAbstractSocket::SocketAccessError:
        words = QStringLiteral("the system does not allow it");
        break;
    case QAbstractSocket::DatagramTooLargeError:
        words = QStringLiteral("the datagram is too large");
        break;
    case QAbstractSocket::SocketResourceError:
        words = QStringLiteral("the system is out of resources");
        break;
    default:
        return socket.errorString();
    }
    return words + QStringLiteral(" (") + socket.errorString() + QStringLiteral(")");
}

} // namespace

std::string PeerText(const QHostAddress& address, std::uint16_t port)
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port).toStdString();
}

bool TUdpSocket::Fail(QAbstractSocket::SocketError error, const QString& words)
{
    // The offset keeps Qt's error numbers apart from the system's error numbers stored in the same
    // field.
    Error = 1000 + static_cast<int>(error);
    ErrorWords = words.toStdString();
    return false;
}

bool TUdpSocket::SetDestination(const std::string& address, std::uint16_t port)
{
    // Closing first lets a second call rebind for a new destination. Target and TargetPort are
    // stored even when resolving fails.
    CloseSocket();
    Target = Resolve(address);
    TargetPort = port;
    if (Target.isNull()) {
        return Fail(QAbstractSocket::HostNotFoundError,
                    QStringLiteral("\"%1\" is not an address, and no host has that name")
                        .arg(QString::fromStdString(address)));
    }
    const bool v6 = Target.protocol() == QAbstractSocket::IPv6Protocol;
    // The modules are on the local network: no proxy applies, and asking the system for one
    // would start a lookup of its own.
    Socket.setProxy(QNetworkProxy::NoProxy);
    // Port 0: the system picks the local port, as it would at the first send.
    if (!Socket.bind(v6 ? QHostAddress(QHostAddress::AnyIPv6) : QHostAddress(QHostAddress::AnyIPv4),
                     0)) {
        return Fail(Socket.error(),
                    QStringLiteral("cannot open a socket: ") + Socket.errorString());
    }
    if (ReceiveBufferRequest > 0) {
        Socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                               QVariant(ReceiveBufferRequest));
    }
    return true;
}

int TUdpSocket::ReceiveBufferBytes()
{
    // Before a successful SetDestination there is no socket to ask, so 0 is reported.
    if (Socket.state() != QAbstractSocket::BoundState) {
        return 0;
    }
    return Socket.socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
}

bool TUdpSocket::Sent(qint64 sent, std::string_view text)
{
    // Anything but the full length counts as failure, including the -1 that writeDatagram returns
    // on error.
    if (sent != static_cast<qint64>(text.size())) {
        return Fail(Socket.error(), SendFailure(Socket));
    }
    return true;
}

bool TUdpSocket::Send(std::string_view text)
{
    if (Socket.state() != QAbstractSocket::BoundState) {
        return Fail(QAbstractSocket::SocketAccessError, QStringLiteral("no socket is open"));
    }
    return Sent(
        Socket.writeDatagram(text.data(), static_cast<qint64>(text.size()), Target, TargetPort),
        text);
}

bool TUdpSocket::SendVia(std::string_view text, int interfaceIndex)
{
    if (Socket.state() != QAbstractSocket::BoundState) {
        return Fail(QAbstractSocket::SocketAccessError, QStringLiteral("no socket is open"));
    }
    QNetworkDatagram datagram(QByteArray(text.data(), static_cast<qsizetype>(text.size())), Target,
                              TargetPort);
    // The interface index travels with the datagram, so the routing table's choice of adapter is
    // bypassed for this one send.
    datagram.setInterfaceIndex(static_cast<uint>(interfaceIndex));
    return Sent(Socket.writeDatagram(datagram), text);
}

std::optional<std::string_view> TUdpSocket::Receive(std::chrono::milliseconds timeout)
{
    // A datagram that is already queued is returned without waiting. Otherwise it waits up to the
    // timeout and tries once more, so a failed read after CanRead still gives none.
    if (std::optional<std::string_view> datagram = TryReceive()) {
        return datagram;
    }
    return CanRead(timeout) ? TryReceive() : std::nullopt;
}

std::string TUdpSocket::LastPeer() const
{
    return PeerText(Receiver.PeerAddress(), Receiver.PeerPort());
}

std::string TUdpSocket::Destination() const
{
    return PeerText(Target, TargetPort);
}

} // namespace qorvel

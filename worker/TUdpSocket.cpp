#include "TUdpSocket.h"

#include <QHostInfo>
#include <QNetworkProxy>
#include <QVariant>

#include <sys/socket.h>

namespace qorvel {
namespace {

std::string PeerText(const QHostAddress& address, std::uint16_t port)
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port).toStdString();
}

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

} // namespace

void TUdpSocket::Fail(QAbstractSocket::SocketError error)
{
    Error = static_cast<int>(error) + 1;
}

bool TUdpSocket::SetDestination(const std::string& address, std::uint16_t port)
{
    CloseSocket();
    Target = Resolve(address);
    TargetPort = port;
    if (Target.isNull()) {
        Fail(QAbstractSocket::HostNotFoundError);
        return false;
    }
    const bool v6 = Target.protocol() == QAbstractSocket::IPv6Protocol;
    // The modules are on the local network: no proxy applies, and asking the system for one
    // would start a lookup of its own.
    Socket.setProxy(QNetworkProxy::NoProxy);
    // Port 0: the system picks the local port, as it would at the first send.
    if (!Socket.bind(v6 ? QHostAddress(QHostAddress::AnyIPv6) : QHostAddress(QHostAddress::AnyIPv4),
                     0)) {
        Fail(Socket.error());
        return false;
    }
    if (Broadcast && !v6) {
        const int on = 1;
        ::setsockopt(static_cast<int>(Socket.socketDescriptor()), SOL_SOCKET, SO_BROADCAST, &on,
                     sizeof on);
    }
    if (ReceiveBufferRequest > 0) {
        Socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                               QVariant(ReceiveBufferRequest));
    }
    return true;
}

int TUdpSocket::ReceiveBufferBytes() const
{
    int bytes = 0;
    socklen_t length = sizeof bytes;
    if (Socket.socketDescriptor() < 0 ||
        ::getsockopt(static_cast<int>(Socket.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &bytes,
                     &length) != 0) {
        return 0;
    }
    return bytes;
}

bool TUdpSocket::Send(std::string_view text)
{
    if (Socket.state() != QAbstractSocket::BoundState) {
        Fail(QAbstractSocket::SocketAccessError);
        return false;
    }
    const qint64 sent =
        Socket.writeDatagram(text.data(), static_cast<qint64>(text.size()), Target, TargetPort);
    if (sent != static_cast<qint64>(text.size())) {
        Fail(Socket.error());
        return false;
    }
    return true;
}

bool TUdpSocket::CanRead(std::chrono::milliseconds timeout)
{
    if (Socket.state() != QAbstractSocket::BoundState) {
        return false;
    }
    if (Socket.hasPendingDatagrams()) {
        return true;
    }
    if (timeout.count() <= 0) {
        return false;
    }
    return Socket.waitForReadyRead(static_cast<int>(timeout.count())) &&
           Socket.hasPendingDatagrams();
}

std::optional<std::string> TUdpSocket::Receive(std::chrono::milliseconds timeout)
{
    if (!CanRead(timeout)) {
        return std::nullopt;
    }
    const qint64 size = Socket.pendingDatagramSize();
    // At least one byte, so that an empty datagram is consumed like any other.
    std::string text(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    QHostAddress from;
    quint16 fromPort = 0;
    const qint64 got =
        Socket.readDatagram(text.data(), static_cast<qint64>(text.size()), &from, &fromPort);
    if (got < 0) {
        Fail(Socket.error());
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(got));
    PeerAddress = from;
    PeerPort = fromPort;
    return text;
}

std::string TUdpSocket::LastPeer() const
{
    return PeerText(PeerAddress, PeerPort);
}

std::string TUdpSocket::Destination() const
{
    return PeerText(Target, TargetPort);
}

void TUdpSocket::CloseSocket()
{
    Socket.close();
}

} // namespace qorvel

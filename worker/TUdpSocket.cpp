#include "TUdpSocket.h"

#include <QHostInfo>
#include <QNetworkProxy>
#include <QVariant>

#include <algorithm>
#include <cerrno>

#include <netinet/in.h>
#include <poll.h>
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
    Error = 1000 + static_cast<int>(error);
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
        ::setsockopt(Descriptor(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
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
    if (Descriptor() < 0 ||
        ::getsockopt(Descriptor(), SOL_SOCKET, SO_RCVBUF, &bytes, &length) != 0) {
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
    if (Descriptor() < 0) {
        return false;
    }
    pollfd waiting{Descriptor(), POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int ready =
            ::poll(&waiting, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0) {
            return (waiting.revents & POLLIN) != 0;
        }
        if (ready == 0 || errno != EINTR) {
            if (ready < 0) {
                Error = errno;
            }
            return false;
        }
    }
}

std::optional<std::string_view> TUdpSocket::TryReceive()
{
    if (Descriptor() < 0) {
        return std::nullopt;
    }
    socklen_t length = sizeof Peer;
    const ssize_t got = ::recvfrom(Descriptor(), Buffer.data(), Buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&Peer), &length);
    if (got < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            Error = errno;
        }
        return std::nullopt;
    }
    return std::string_view(Buffer.data(), static_cast<std::size_t>(got));
}

std::optional<std::string_view> TUdpSocket::Receive(std::chrono::milliseconds timeout)
{
    if (std::optional<std::string_view> datagram = TryReceive()) {
        return datagram;
    }
    return CanRead(timeout) ? TryReceive() : std::nullopt;
}

std::string TUdpSocket::LastPeer() const
{
    const QHostAddress address(reinterpret_cast<const sockaddr*>(&Peer));
    const auto port = Peer.ss_family == AF_INET6
                          ? ntohs(reinterpret_cast<const sockaddr_in6*>(&Peer)->sin6_port)
                          : ntohs(reinterpret_cast<const sockaddr_in*>(&Peer)->sin_port);
    return PeerText(address, port);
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

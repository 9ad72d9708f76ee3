// The receive path of the socket layer through Qt alone: its blocking API, which needs no event
// loop on the worker's thread.
#include "TDatagramReceiver.h"

#include <QUdpSocket>

#include <algorithm>

namespace qorvel {

bool TDatagramReceiver::CanRead(std::chrono::milliseconds timeout, int& error)
{
    // Only a bound socket can receive; otherwise the answer is false with no error.
    if (Socket.state() != QAbstractSocket::BoundState) {
        return false;
    }
    // A datagram already queued answers at once, without waiting.
    if (Socket.hasPendingDatagrams()) {
        return true;
    }
    // A negative timeout is clamped to 0, since Qt takes -1 as waiting without limit.
    if (Socket.waitForReadyRead(static_cast<int>(std::max<long long>(timeout.count(), 0)))) {
        return true;
    }
    // A timeout, an unknown error or a temporary one is not reported; any other error is stored as
    // 1000 plus Qt's error value.
    if (Socket.error() != QAbstractSocket::SocketTimeoutError &&
        Socket.error() != QAbstractSocket::UnknownSocketError &&
        Socket.error() != QAbstractSocket::TemporaryError) {
        error = 1000 + static_cast<int>(Socket.error());
    }
    return false;
}

std::optional<std::string_view> TDatagramReceiver::TryReceive(int& error)
{
    if (Socket.state() != QAbstractSocket::BoundState || !Socket.hasPendingDatagrams()) {
        return std::nullopt;
    }
    QHostAddress from;
    quint16 port = 0;
    const qint64 got =
        Socket.readDatagram(Buffer.data(), static_cast<qint64>(Buffer.size()), &from, &port);
    if (got < 0) {
        if (Socket.error() != QAbstractSocket::TemporaryError) {
            error = 1000 + static_cast<int>(Socket.error());
        }
        return std::nullopt;
    }
    // The sender is kept for PeerAddress and PeerPort until the next datagram is read.
    Peer = from;
    PeerPortNumber = port;
    return std::string_view(Buffer.data(), static_cast<std::size_t>(got));
}

QHostAddress TDatagramReceiver::PeerAddress() const
{
    return Peer;
}

std::uint16_t TDatagramReceiver::PeerPort() const
{
    return PeerPortNumber;
}

} // namespace qorvel

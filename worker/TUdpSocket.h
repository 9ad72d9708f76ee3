#pragma once

#include "TDatagramReceiver.h"

#include <QHostAddress>
#include <QUdpSocket>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qorvel {

// One UDP socket for one operation, with exactly what the exchanges need. It is not connected:
// answers from any sender are accepted. Use it on one thread only.
class TUdpSocket
{
public:
    TUdpSocket() = default;
    ~TUdpSocket() { CloseSocket(); }
    TUdpSocket(const TUdpSocket&) = delete;
    TUdpSocket& operator=(const TUdpSocket&) = delete;

    // Asked for before the destination is set; whatever the system grants is taken.
    void RequestReceiveBuffer(int bytes) { ReceiveBufferRequest = bytes; }
    [[nodiscard]] int ReceiveBufferBytes();

    // Resolves the destination and opens a socket of its family on a port the system picks.
    // Qt allows broadcast on every UDP socket it opens. False when the address names nothing or
    // the socket cannot be opened; LastError and ErrorText say which.
    bool SetDestination(const std::string& address, std::uint16_t port);
    // The port the system picked for this socket.
    [[nodiscard]] std::uint16_t LocalPort() const { return Socket.localPort(); }

    // Sends text as one datagram to the destination, the way the routing table picks.
    bool Send(std::string_view text);
    // The same, out of the network interface with this index (QNetworkInterface::index).
    bool SendVia(std::string_view text, int interfaceIndex);

    // True once a datagram can be read, false after the timeout.
    bool CanRead(std::chrono::milliseconds timeout) { return Receiver.CanRead(timeout, Error); }

    // One whole datagram if one is waiting, without waiting. The view lasts until the next
    // receive.
    std::optional<std::string_view> TryReceive() { return Receiver.TryReceive(Error); }

    // One whole datagram, or none when nothing arrived within the timeout.
    std::optional<std::string_view> Receive(std::chrono::milliseconds timeout);

    // The sender of the last datagram received, as "address:port".
    [[nodiscard]] std::string LastPeer() const;
    [[nodiscard]] std::string Destination() const;

    // 0 while nothing failed; otherwise the system's error number, or for what Qt reported,
    // 1000 + its QAbstractSocket::SocketError.
    [[nodiscard]] int LastError() const { return Error; }
    // What failed last, in words; empty while nothing did.
    [[nodiscard]] const std::string& ErrorText() const { return ErrorWords; }
    // Forgets a failure that did not stop the operation, such as one adapter of several.
    void ClearError()
    {
        Error = 0;
        ErrorWords.clear();
    }

    void CloseSocket() { Socket.close(); }

private:
    bool Fail(QAbstractSocket::SocketError error, const QString& words);
    bool Sent(qint64 sent, std::string_view text);

    QUdpSocket Socket;
    TDatagramReceiver Receiver{Socket};
    QHostAddress Target;
    std::uint16_t TargetPort = 0;
    int ReceiveBufferRequest = 0;
    int Error = 0;
    std::string ErrorWords;
};

// "address:port", with an IPv6 address in brackets.
[[nodiscard]] std::string PeerText(const QHostAddress& address, std::uint16_t port);

} // namespace qorvel

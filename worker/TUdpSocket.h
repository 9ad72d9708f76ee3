#pragma once

#include <QHostAddress>
#include <QUdpSocket>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>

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

    // Requests go to the limited broadcast address unless the settings say otherwise.
    void EnableBroadcast() { Broadcast = true; }

    // Asked for before the destination is set; whatever the system grants is taken.
    void RequestReceiveBuffer(int bytes) { ReceiveBufferRequest = bytes; }
    [[nodiscard]] int ReceiveBufferBytes() const;

    // Resolves the destination and opens a socket of its family on a port the system picks.
    // False when the address names nothing or the socket cannot be opened (see LastError).
    bool SetDestination(const std::string& address, std::uint16_t port);

    // Sends text as one datagram to the destination.
    bool Send(std::string_view text);

    // True once a datagram can be read, false after the timeout.
    bool CanRead(std::chrono::milliseconds timeout);

    // One whole datagram if one is waiting, without waiting: one system call. The view lasts
    // until the next receive.
    std::optional<std::string_view> TryReceive();

    // One whole datagram, or none when nothing arrived within the timeout.
    std::optional<std::string_view> Receive(std::chrono::milliseconds timeout);

    // The sender of the last datagram received, as "address:port".
    [[nodiscard]] std::string LastPeer() const;
    [[nodiscard]] std::string Destination() const;

    // 0 while nothing failed; otherwise the system's error number, or for what Qt reported,
    // 1000 + its QAbstractSocket::SocketError.
    [[nodiscard]] int LastError() const { return Error; }

    void CloseSocket();

private:
    void Fail(QAbstractSocket::SocketError error);
    [[nodiscard]] int Descriptor() const { return static_cast<int>(Socket.socketDescriptor()); }

    // Qt opens, binds and sends; datagrams are read straight from the descriptor, one system
    // call each, since the worker's thread runs no event loop that Qt would read them with.
    QUdpSocket Socket;
    QHostAddress Target;
    std::uint16_t TargetPort = 0;
    std::vector<char> Buffer = std::vector<char>(65536);
    sockaddr_storage Peer{};
    bool Broadcast = false;
    int ReceiveBufferRequest = 0;
    int Error = 0;
};

} // namespace qorvel

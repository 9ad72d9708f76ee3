#pragma once

#include <QHostAddress>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class QUdpSocket;

namespace qorvel {

// How the socket layer waits for datagrams and reads them. Where the system allows it, straight
// from the descriptor, one system call per datagram, since a burst of announcements is read as
// fast as it comes; otherwise through Qt's blocking API. CMake picks the form
// (TDatagramReceiverPosix.cpp or TDatagramReceiverQt.cpp); this class is all the rest sees.
class TDatagramReceiver
{
public:
    explicit TDatagramReceiver(QUdpSocket& socket) : Socket(socket) {}

    // True once a datagram can be read, false after the timeout. A failed wait sets error to the
    // system's error number or 1000 + Qt's QAbstractSocket::SocketError.
    bool CanRead(std::chrono::milliseconds timeout, int& error);

    // One whole datagram if one is waiting, without waiting. The view lasts until the next
    // receive. A failure other than "nothing waiting" sets error as CanRead does.
    std::optional<std::string_view> TryReceive(int& error);

    // The sender of the last datagram received.
    [[nodiscard]] QHostAddress PeerAddress() const;
    [[nodiscard]] std::uint16_t PeerPort() const;

private:
    QUdpSocket& Socket;
    std::vector<char> Buffer = std::vector<char>(65536);
    // The Posix form keeps the sender as the system gave it and turns it into an address only
    // when asked: most datagrams are never printed.
    alignas(16) std::array<unsigned char, 128> RawPeer{};
    QHostAddress Peer;
    std::uint16_t PeerPortNumber = 0;
};

} // namespace qorvel

// The receive path of the socket layer on Unix: poll and recvfrom on Qt's descriptor.
#include "TDatagramReceiver.h"

#include <QUdpSocket>

#include <algorithm>
#include <cerrno>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace qorvel {
namespace {

// recvfrom may write up to sizeof(sockaddr_storage) bytes of sender address into RawPeer, so that
// size must stay within 128.
static_assert(sizeof(sockaddr_storage) <= 128, "the sender does not fit RawPeer");

int Descriptor(const QUdpSocket& socket)
{
    // Qt reports -1 while no socket is open, which is the negative value both receive methods test
    // before touching the descriptor.
    return static_cast<int>(socket.socketDescriptor());
}

} // namespace

bool TDatagramReceiver::CanRead(std::chrono::milliseconds timeout, int& error)
{
    if (Descriptor(Socket) < 0) {
        return false;
    }
    pollfd waiting{Descriptor(Socket), POLLIN, 0};
    // The deadline is fixed once, so a poll retried after EINTR waits only for the time left, not
    // the whole timeout again.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Rounding up turns 0.4 ms left into a 1 ms wait rather than 0; a passed deadline is
        // clamped to 0, a single check that does not block.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int ready =
            ::poll(&waiting, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0) {
            // Readiness without POLLIN, such as only POLLERR, counts as nothing to read.
            return (waiting.revents & POLLIN) != 0;
        }
        // A timeout returns false and leaves error alone, EINTR loops, and any other failure
        // stores errno.
        if (ready == 0 || errno != EINTR) {
            if (ready < 0) {
                error = errno;
            }
            return false;
        }
    }
}

std::optional<std::string_view> TDatagramReceiver::TryReceive(int& error)
{
    if (Descriptor(Socket) < 0) {
        return std::nullopt;
    }
    auto* peer = reinterpret_cast<sockaddr*>(RawPeer.data());
    // The length goes in as the room in RawPeer and comes back as the size of the address written.
    socklen_t length = sizeof(sockaddr_storage);
    // MSG_DONTWAIT returns at once even on a blocking socket; a datagram longer than Buffer is cut
    // to Buffer.size().
    const ssize_t got =
        ::recvfrom(Descriptor(Socket), Buffer.data(), Buffer.size(), MSG_DONTWAIT, peer, &length);
    if (got < 0) {
        // Nothing waiting or an interrupted call yields no datagram but no error.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            error = errno;
        }
        return std::nullopt;
    }
    return std::string_view(Buffer.data(), static_cast<std::size_t>(got));
}

QHostAddress TDatagramReceiver::PeerAddress() const
{
    return QHostAddress(reinterpret_cast<const sockaddr*>(RawPeer.data()));
}

std::uint16_t TDatagramReceiver::PeerPort() const
{
    const auto* peer = reinterpret_cast<const sockaddr*>(RawPeer.data());
    // Every family other than AF_INET6 is read with the IPv4 layout.
    return peer->sa_family == AF_INET6
               ? ntohs(reinterpret_cast<const sockaddr_in6*>(peer)->sin6_port)
               : ntohs(reinterpret_cast<const sockaddr_in*>(peer)->sin_port);
}

} // namespace qorvel

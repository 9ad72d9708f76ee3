#pragma once

#include <string>
#include <vector>

namespace qorvel {

// A network adapter that a request to the limited broadcast address can leave by.
struct TAdapter
{
    int Index = 0;       // the system's interface index
    std::string Name;    // as the system shows it to people
    std::string Address; // its first IPv4 address

    friend bool operator==(const TAdapter&, const TAdapter&) = default;
};

// Every adapter that is up, is not loopback, can broadcast and has an IPv4 address, in the
// system's order.
[[nodiscard]] std::vector<TAdapter> BroadcastAdapters();

} // namespace qorvel

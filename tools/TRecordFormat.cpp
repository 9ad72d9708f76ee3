/*
 * Formats modules as fixed-width text columns and renders raw datagrams for the terminal, passing
 * bytes from the network through PrintableText.
 */
#include "TRecordFormat.h"

#include "ModuleFile.h"

namespace qorvel {
namespace {

constexpr std::size_t PrintLimit = 1024;

std::string Column(const std::string& text, std::size_t width)
{
    // Pads to width plus one space so columns stay apart; text at or over the width gets one space
    // only, e.g. a 20-character value in a 17 column takes 21 characters and shifts the columns
    // after it.
    return text.size() >= width ? text + " " : text + std::string(width - text.size() + 1, ' ');
}

} // namespace

std::string ModeInWords(std::uint16_t flags)
{
    std::string words = (flags & FlagDhcp) != 0 ? "DHCP" : "static";
    // E.g. only the DHCP and server bits give "DHCP P2P server".
    words += (flags & FlagM2P) != 0 ? " M2P" : " P2P";
    if ((flags & FlagServer) != 0) {
        words += " server";
    }
    if ((flags & FlagO2CommFail) != 0) {
        words += " O2-comm-fail";
    }
    return words;
}

std::string RecordHeader()
{
    return Column("MAC", 17) + Column("ADDRESS", 21) + Column("SUBNET", 15) +
           Column("GATEWAY", 15) + Column("MODE", 26) + "VERSION";
}

std::string RecordText(const TDItem& item)
{
    return Column(PrintableText(item.Mac), 17) +
           Column(item.LIp + ":" + std::to_string(item.Port), 21) + Column(item.Subnet, 15) +
           Column(item.Gateway, 15) + Column(ModeInWords(item.Flags), 26) + item.Ver;
}

std::string PrintableDatagram(std::string_view datagram)
{
    std::string out;
    // Only the first 1024 bytes are shown; the rest is reported as a count.
    const std::size_t shown = std::min(datagram.size(), PrintLimit);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(datagram[i]);
        if (c == '\n') {
            // A newline is shown as \n and kept as a real line break, so multi-line datagrams stay
            // readable.
            out += "\\n\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += PrintableText(datagram.substr(i, 1));
        }
    }
    if (shown < datagram.size()) {
        out += "... (" + std::to_string(datagram.size() - shown) + " more bytes)";
    }
    // Adds a final newline unless the result is empty, so an empty datagram gives an empty string.
    if (!out.empty() && out.back() != '\n') {
        out.push_back('\n');
    }
    return out;
}

} // namespace qorvel

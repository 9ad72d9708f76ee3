// libFuzzer target for the reply reader: split, tag, fields.
#include "Messages.h"
#include "Records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Every input is split and read. ApplyDeviceLines with Keep must leave the version alone, so a
// change away from "1-3" traps at once.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Static, so its storage is kept between inputs.
    static std::vector<std::string> lines;
    qorvel::SplitLines(text, lines);
    if (const auto tag = qorvel::ReplyTag(lines)) {
        (void)qorvel::ReadAnnouncement(lines);
        qorvel::TDItem record;
        record.Ver = "1-3";
        if (qorvel::ApplyDeviceLines(lines, record, qorvel::TVersionField::Keep) &&
            record.Ver != "1-3") {
            __builtin_trap(); // a confirmation must never touch the version
        }
        (void)qorvel::BuildSettingsRequest(qorvel::SnapshotFromItem(record));
    }
    (void)qorvel::MacToHex(text);
    (void)qorvel::IpToHex(text);
    return 0;
}

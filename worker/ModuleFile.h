#pragma once

#include "TDItem.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A module's settings as a file: one JSON object whose keys are the record's field names, in the
// record's order, the same object that qorvel-cli prints with --json; and the CSV of a list of
// modules, one column per key. The window and the command line write and read these alike.
namespace qorvel {

// The bits of the flags word that mean something; the tool writes no other.
inline constexpr std::uint16_t KnownFlags = FlagDhcp | FlagM2P | FlagO2CommFail | FlagServer;

// The keys of a module file, in the record's order: Mac, LIp, Port, ... Port4, Ver.
[[nodiscard]] const std::vector<std::string>& ModuleFileKeys();

// The record as one line of JSON, without a line end. Only the known bits of Flags are written.
// Text is written as ASCII, every other character as \u00XX: a MAC holds whatever the module
// sent, and so may never reach a terminal or another program as a control character.
[[nodiscard]] std::string RecordJson(const TDItem& item);

// Reading a module file: the record, or why there is none.
struct TRecordRead
{
    std::optional<TDItem> Record;
    std::string Problem; // names the key at fault, when there is one
};

// Reads the JSON object strictly, so that a file that does not say exactly what the module is to
// get is never sent: an unknown key, a value of the wrong type, an address that is not four groups
// of 0 to 255, a port above 65535, a flag bit that means nothing, a key given twice and a missing
// settings key are all refused. Mac and Ver may be left out; they are the module's own and never
// written to it. Addresses come back in plain dotted form ("192.000.002.001" gives "192.0.2.1").
[[nodiscard]] TRecordRead ReadRecordJson(std::string_view json);

// The same from a file. Problem does not name the file; the caller does, in its own words.
[[nodiscard]] TRecordRead ReadModuleFile(const QString& path);

// CSV of RFC 4180: the header line of the keys, one line per record, CRLF after each line.
[[nodiscard]] std::string RecordCsvHeader();
[[nodiscard]] std::string RecordCsv(const TDItem& item);
[[nodiscard]] std::string RecordsCsv(const std::vector<TDItem>& items);

// One CSV field. Bytes outside printable ASCII are written as \xHH (and "\" as \x5C), a field that
// a spreadsheet would take for a formula (it starts with =, +, - or @) gets a leading ', and a
// field holding a comma, a quote, CR or LF is quoted with its quotes doubled.
[[nodiscard]] std::string CsvField(std::string_view text);

// Text as it may be shown anywhere: printable ASCII as it is, "\" and every other byte as \xHH.
[[nodiscard]] std::string PrintableText(std::string_view text);

// Why a text is not the address or the port of the setting named, in the words that the command
// line and the file reader both use; none when it is one.
[[nodiscard]] std::optional<std::string> AddressProblem(std::string_view name,
                                                        std::string_view text);
[[nodiscard]] std::optional<std::string> PortProblem(std::string_view name, std::string_view text);

} // namespace qorvel

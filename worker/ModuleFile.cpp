/*
 * Converts a TDItem record to one JSON object or one CSV line and back, driven by the Keys table,
 * which gives each key's name, kind and the record field it maps to. Every writer walks Keys in
 * order, so the JSON members and the CSV columns always share that order. ReadModuleFile caps the
 * byte count and hands the text to ReadRecordJson. ReadRecordJson refuses empty, unparseable,
 * non-object, repeated-key and unknown-key input before ReadKey checks each value by its kind.
 * Every refusal comes back through Refused as a TRecordRead with no record and a message, and
 * PrintableText keeps raw bytes from a file or a module out of those messages and out of the CSV.
 */
#include "ModuleFile.h"

#include "Validation.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace qorvel {
namespace {

// A settings file holds one object of some 300 bytes; anything this large is another file.
constexpr qint64 FileLimit = 64 * 1024;

// Decides how ReadKey checks a value and whether a missing key is refused: only Own keys may be
// absent.
enum class TKeyKind
{
    Own, // the module's own text, kept for the record and never written to it
    Address,
    Port,
    Flags,
};

// Each entry sets exactly one of Text and Number; writers test Text for null to choose between a
// quoted string and a bare decimal.
struct TKey
{
    const char* Name;
    TKeyKind Kind;
    std::string TDItem::*Text = nullptr;
    std::uint16_t TDItem::*Number = nullptr;
};

// This order is the order of JSON members and CSV columns, and the order in which ReadRecordJson
// finds the first missing or bad key.
constexpr std::array<TKey, 15> Keys = {{
    {"Mac", TKeyKind::Own, &TDItem::Mac},
    {"LIp", TKeyKind::Address, &TDItem::LIp},
    {"Port", TKeyKind::Port, nullptr, &TDItem::Port},
    {"Subnet", TKeyKind::Address, &TDItem::Subnet},
    {"Gateway", TKeyKind::Address, &TDItem::Gateway},
    {"Flags", TKeyKind::Flags, nullptr, &TDItem::Flags},
    {"Ip1", TKeyKind::Address, &TDItem::Ip1},
    {"Port1", TKeyKind::Port, nullptr, &TDItem::Port1},
    {"Ip2", TKeyKind::Address, &TDItem::Ip2},
    {"Port2", TKeyKind::Port, nullptr, &TDItem::Port2},
    {"Ip3", TKeyKind::Address, &TDItem::Ip3},
    {"Port3", TKeyKind::Port, nullptr, &TDItem::Port3},
    {"Ip4", TKeyKind::Address, &TDItem::Ip4},
    {"Port4", TKeyKind::Port, nullptr, &TDItem::Port4},
    {"Ver", TKeyKind::Own, &TDItem::Ver},
}};

// On output, Flags keeps only KnownFlags bits, so a record holding 0x0101 writes 0x0100, the Dhcp
// bit alone; every other number passes unchanged.
std::uint16_t WrittenNumber(const TDItem& item, const TKey& key)
{
    const std::uint16_t value = item.*key.Number;
    return key.Kind == TKeyKind::Flags ? static_cast<std::uint16_t>(value & KnownFlags) : value;
}

// Writes the prefix and two uppercase hex digits; the 8-byte buffer holds the longest prefix used
// (four characters), two digits and the terminator.
void AppendHex(std::string& out, const char* prefix, unsigned char c)
{
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "%s%02X", prefix, c);
    out += escaped;
}

void AppendJsonString(std::string& out, std::string_view text)
{
    out.push_back('"');
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (c >= 0x20 && c < 0x7F) {
            out.push_back(ch);
        } else {
            // Text is single-byte: each byte is the character of the same code.
            AppendHex(out, "\\u00", c);
        }
    }
    out.push_back('"');
}

// The comma-separated key names used by the unknown-key message.
std::string KeyList()
{
    std::string names;
    for (const TKey& key : Keys) {
        names += names.empty() ? key.Name : std::string(", ") + key.Name;
    }
    return names;
}

// Names a JSON value's type for refusal messages; Undefined leaves the switch and becomes
// "nothing".
std::string TypeInWords(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "true or false";
    case QJsonValue::Double:
        return "a number";
    case QJsonValue::String:
        return "a text";
    case QJsonValue::Array:
        return "an array";
    case QJsonValue::Object:
        return "an object";
    case QJsonValue::Undefined:
        break;
    }
    return "nothing";
}

// A number as JSON wrote it, for the messages: whole numbers without an exponent.
std::string NumberText(double value)
{
    // Whole values below 1e15 go through long long, so 8080.0 becomes "8080", the form that the
    // port checks read; other values, such as 80.5, keep Qt's shortest form for the message.
    if (std::trunc(value) == value && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<long long>(value));
    }
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest).toStdString();
}

// Four groups already checked to be 0 to 255, without leading zeros.
std::string PlainAddress(std::string_view text)
{
    std::string plain;
    unsigned group = 0;
    for (const char c : text) {
        if (c == '.') {
            plain += std::to_string(group) + ".";
            group = 0;
        } else {
            group = group * 10 + static_cast<unsigned>(c - '0');
        }
    }
    return plain + std::to_string(group);
}

// Reads one key's value into the record; the problem in words otherwise.
std::optional<std::string> ReadKey(const TKey& key, const QJsonValue& value, TDItem& item)
{
    const std::string name = key.Name;
    switch (key.Kind) {
    case TKeyKind::Own:
        if (!value.isString()) {
            return name + ": must be a text, not " + TypeInWords(value);
        }
        item.*key.Text = value.toString().toLatin1().toStdString();
        return std::nullopt;
    case TKeyKind::Address: {
        if (!value.isString()) {
            return name + ": must be a text like \"192.0.2.77\", not " + TypeInWords(value);
        }
        // Addresses are checked as UTF-8 text with the same rule as typed input, and stored only
        // once that check passes.
        const std::string text = value.toString().toUtf8().toStdString();
        if (auto problem = AddressProblem(name, text)) {
            return problem;
        }
        item.*key.Text = PlainAddress(text);
        return std::nullopt;
    }
    case TKeyKind::Port:
    case TKeyKind::Flags:
        break;
    }
    // Port and Flags share this path: the JSON number is turned back into text so the same range
    // rule as typed input applies.
    if (!value.isDouble()) {
        return name + ": must be a number from 0 to 65535, not " + TypeInWords(value);
    }
    const std::string text = NumberText(value.toDouble());
    if (key.Kind == TKeyKind::Port) {
        if (auto problem = PortProblem(name, text)) {
            return problem;
        }
    } else if (CheckPortText(text) != TFieldCheck::Ok) {
        return name + ": " + text + " is not a flags word; it needs a number from 0 to 65535";
    }
    // The text has passed the 0 to 65535 check, so the cast to 16 bits loses nothing.
    const auto number = static_cast<std::uint16_t>(std::stoul(text));
    // Unknown bits are refused here, unlike RecordJson, which masks them: 0x0101 is refused,
    // naming bits 0x0001.
    if (key.Kind == TKeyKind::Flags && (number & ~KnownFlags) != 0) {
        char bits[8];
        std::snprintf(bits, sizeof bits, "0x%04X", static_cast<unsigned>(number & ~KnownFlags));
        return name + ": bits " + bits +
               " mean nothing to a module; the known ones are Dhcp 0x0100, M2P 0x0200, "
               "O2CommFail 0x0400 and Server 0x8000";
    }
    item.*key.Number = number;
    return std::nullopt;
}

TRecordRead Refused(std::string problem)
{
    return {std::nullopt, std::move(problem)};
}

// The keys of the outermost object as the text spells them, escapes and all. The JSON reader
// keeps only the last of keys that repeat, and a file that says two things about one setting
// must not be sent either way.
std::vector<std::string_view> TopLevelKeys(std::string_view json)
{
    // Scans the raw text rather than the parsed object, because the parser keeps one member for a
    // repeated key.
    std::vector<std::string_view> keys;
    int depth = 0;
    std::size_t stringStart = std::string_view::npos;
    std::string_view lastString;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        // Inside a string, a backslash skips the next character, so an escaped quote does not end
        // the string.
        if (stringStart != std::string_view::npos) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                // Keys keep their raw spelling, escapes included.
                lastString = json.substr(stringStart, i - stringStart);
                stringStart = std::string_view::npos;
            }
            continue;
        }
        switch (c) {
        case '"':
            stringStart = i + 1;
            break;
        case '{':
        case '[':
            ++depth;
            break;
        case '}':
        case ']':
            --depth;
            break;
        case ':':
            // A colon at depth 1 follows the key just read; colons inside strings never get here,
            // and colons in nested objects or arrays are at a deeper level.
            if (depth == 1) {
                keys.push_back(lastString);
            }
            break;
        default:
            break;
        }
    }
    return keys;
}

// Why the object holds fewer members than the text: the key given twice, or none when only its
// escapes tell two spellings of one key apart.
std::string RepeatedKey(std::vector<std::string_view> keys)
{
    // Sorting puts equal raw spellings side by side. If none are equal, the repeat was spelled
    // with different escapes, and the message falls back to "a key".
    std::sort(keys.begin(), keys.end());
    const auto twice = std::adjacent_find(keys.begin(), keys.end());
    const std::string name =
        twice == keys.end() ? std::string("a key") : PrintableText(std::string(*twice));
    return name + ": given twice; a module file says each thing once";
}

} // namespace

const std::vector<std::string>& ModuleFileKeys()
{
    // Built from Keys once, on the first call; C++ initialises a function-local static only once
    // even when threads race to that call.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> names;
        for (const TKey& key : Keys) {
            names.emplace_back(key.Name);
        }
        return names;
    }();
    return keys;
}

std::string RecordJson(const TDItem& item)
{
    std::string json = "{";
    for (const TKey& key : Keys) {
        // Before the first key, json holds only "{", so a size above 1 means a member has already
        // been written and needs a comma.
        if (json.size() > 1) {
            json.push_back(',');
        }
        AppendJsonString(json, key.Name);
        json.push_back(':');
        if (key.Text != nullptr) {
            AppendJsonString(json, item.*key.Text);
        } else {
            json += std::to_string(WrittenNumber(item, key));
        }
    }
    json.push_back('}');
    return json;
}

TRecordRead ReadRecordJson(std::string_view json)
{
    // Notepad starts its UTF-8 files with a byte order mark.
    constexpr std::string_view Bom = "\xEF\xBB\xBF";
    if (json.starts_with(Bom)) {
        json.remove_prefix(Bom.size());
    }
    // Whitespace-only text, after the mark is removed, counts as empty and is never parsed.
    if (json.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return Refused("it is empty");
    }
    QJsonParseError error;
    const QByteArray bytes(json.data(), static_cast<qsizetype>(json.size()));
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        const auto at = static_cast<std::size_t>(std::max(0, error.offset));
        const std::string_view before = json.substr(0, std::min(at, json.size()));
        const auto line = std::count(before.begin(), before.end(), '\n') + 1;
        const auto lineStart = before.rfind('\n');
        const auto column = lineStart == std::string_view::npos ? at + 1 : at - lineStart;
        return Refused("it is not JSON: " + error.errorString().toStdString() + " at line " +
                       std::to_string(line) + ", column " + std::to_string(column));
    }
    if (!document.isObject()) {
        return Refused(std::string("it holds ") + (document.isArray() ? "an array" : "a value") +
                       ", not one JSON object");
    }
    const QJsonObject object = document.object();
    // More key spellings in the text than members in the object means the parser merged a repeat;
    // comparing counts catches it even when the spellings differ only in escapes.
    if (const auto keys = TopLevelKeys(json);
        keys.size() != static_cast<std::size_t>(object.size())) {
        return Refused(RepeatedKey(keys));
    }
    // Every key is checked against the list before any value is read, so an unknown key is
    // reported even when a known one is also wrong.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string name = it.key().toUtf8().toStdString();
        if (std::find(ModuleFileKeys().begin(), ModuleFileKeys().end(), name) ==
            ModuleFileKeys().end()) {
            return Refused(PrintableText(name) + ": unknown key; the keys are " + KeyList());
        }
    }
    // Values are read in Keys order, so when several are wrong, the first in that order is
    // reported.
    TDItem item;
    for (const TKey& key : Keys) {
        const auto value = object.constFind(QLatin1String(key.Name));
        if (value == object.constEnd()) {
            // Absent Mac and Ver are left as a default TDItem holds them.
            if (key.Kind == TKeyKind::Own) {
                continue;
            }
            return Refused(std::string(key.Name) + ": missing; a module file gives every setting");
        }
        if (auto problem = ReadKey(key, *value, item)) {
            return Refused(std::move(*problem));
        }
    }
    return {item, {}};
}

TRecordRead ReadModuleFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Refused("it cannot be read: " + file.errorString().toStdString());
    }
    // Reads one byte past the limit, so a file of exactly 64 KiB passes, and a larger one is
    // caught without reading all of it.
    const QByteArray bytes = file.read(FileLimit + 1);
    if (file.error() != QFileDevice::NoError) {
        return Refused("it cannot be read: " + file.errorString().toStdString());
    }
    if (bytes.size() > FileLimit) {
        return Refused("it is larger than 64 KiB; a module file holds one module's settings");
    }
    return ReadRecordJson(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::string RecordCsvHeader()
{
    std::string line;
    for (const TKey& key : Keys) {
        if (!line.empty()) {
            line += ',';
        }
        line += CsvField(key.Name);
    }
    // Each line ends in CRLF, as does every line from RecordCsv.
    return line + "\r\n";
}

std::string RecordCsv(const TDItem& item)
{
    std::string line;
    for (std::size_t k = 0; k < Keys.size(); ++k) {
        const TKey& key = Keys[k];
        if (k > 0) {
            line.push_back(',');
        }
        // Numbers go in bare, since digits never need quoting; text goes through CsvField.
        line += key.Text != nullptr ? CsvField(item.*key.Text)
                                    : std::to_string(WrittenNumber(item, key));
    }
    return line + "\r\n";
}

std::string RecordsCsv(const std::vector<TDItem>& items)
{
    std::string csv = RecordCsvHeader();
    for (const TDItem& item : items) {
        csv += RecordCsv(item);
    }
    return csv;
}

std::string CsvField(std::string_view text)
{
    // Control bytes are escaped before quoting is decided, so CR and LF cannot remain and only a
    // comma or a quote can still cause quoting.
    std::string field = PrintableText(text);
    // A MAC is the only free text, and none that a module means starts like a formula.
    if (!field.empty() && std::string_view("=+-@").find(field.front()) != std::string_view::npos) {
        // "-abc" becomes "'-abc", so a spreadsheet shows it as text.
        field.insert(field.begin(), '\'');
    }
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    // Quotes inside are doubled: a"b is written as "a""b".
    std::string quoted = "\"";
    for (const char c : field) {
        quoted.push_back(c);
        if (c == '"') {
            quoted.push_back('"');
        }
    }
    return quoted + "\"";
}

std::string PrintableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // A backslash is escaped too, so every \x in the output is an escape and never a literal
        // backslash from the input.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(ch);
        } else {
            AppendHex(out, "\\x", c);
        }
    }
    return out;
}

std::optional<std::string> AddressProblem(std::string_view name, std::string_view text)
{
    // Blanks are how an IP field shows missing digits; nobody types them on purpose.
    if (text.find(' ') == std::string_view::npos && CheckAddressText(text) == TFieldCheck::Ok) {
        return std::nullopt;
    }
    // The bad text goes through PrintableText, so a control byte from a file never reaches the
    // message raw.
    return std::string(name) + ": \"" + PrintableText(text) +
           "\" is not an address; it needs four groups of 0 to 255, like 192.0.2.77";
}

std::optional<std::string> PortProblem(std::string_view name, std::string_view text)
{
    // Empty text is refused before CheckPortText sees it.
    if (!text.empty() && text.find(' ') == std::string_view::npos &&
        CheckPortText(text) == TFieldCheck::Ok) {
        return std::nullopt;
    }
    return std::string(name) + ": \"" + PrintableText(text) +
           "\" is not a port; it needs a number from 0 to 65535";
}

} // namespace qorvel

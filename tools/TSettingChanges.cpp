/*
 * Checks the NAME=VALUE arguments of set against a fixed table of fields, validating each value by
 * its field's kind, and stores each accepted one as an edit closure. ApplyTo later runs the edits
 * in the order they were added, so a later argument for the same field overrides an earlier one.
 */
#include "TSettingChanges.h"

#include "ModuleFile.h"

#include <QString>

namespace qorvel {
namespace {

enum class TFieldKind
{
    Address,
    Port,
    Flag,
};

// Address and port fields write their value string through the member pointer Text; flag fields
// leave Text null and set the snapshot through Switch. Add picks which one to use by whether Text
// is null.
struct TField
{
    const char* Name;
    TFieldKind Kind;
    std::string SettingsSnapshot::*Text = nullptr;               // address and port fields
    std::function<void(SettingsSnapshot&, bool on)> Switch = {}; // flags
};

const std::vector<TField>& Fields()
{
    // Built once on first use; its order is the lookup order and the order of names in the error
    // message.
    static const std::vector<TField> fields = {
        {"LIp", TFieldKind::Address, &SettingsSnapshot::LIp},
        {"Port", TFieldKind::Port, &SettingsSnapshot::Port},
        {"Subnet", TFieldKind::Address, &SettingsSnapshot::Subnet},
        {"Gateway", TFieldKind::Address, &SettingsSnapshot::Gateway},
        {"Ip1", TFieldKind::Address, &SettingsSnapshot::Ip1},
        {"Port1", TFieldKind::Port, &SettingsSnapshot::Port1},
        {"Ip2", TFieldKind::Address, &SettingsSnapshot::Ip2},
        {"Port2", TFieldKind::Port, &SettingsSnapshot::Port2},
        {"Ip3", TFieldKind::Address, &SettingsSnapshot::Ip3},
        {"Port3", TFieldKind::Port, &SettingsSnapshot::Port3},
        {"Ip4", TFieldKind::Address, &SettingsSnapshot::Ip4},
        {"Port4", TFieldKind::Port, &SettingsSnapshot::Port4},
        {"Dhcp", TFieldKind::Flag, nullptr,
         [](SettingsSnapshot& s, bool on) { s.IpCM = on ? TIpConfig::Dhcp : TIpConfig::Static; }},
        {"M2P", TFieldKind::Flag, nullptr,
         [](SettingsSnapshot& s, bool on) {
             s.OM = on ? TOperationMode::M2P : TOperationMode::P2P;
         }},
        {"Server", TFieldKind::Flag, nullptr, [](SettingsSnapshot& s, bool on) { s.Server = on; }},
        {"O2CommFail", TFieldKind::Flag, nullptr, [](SettingsSnapshot& s, bool on) { s.O2 = on; }},
    };
    return fields;
}

bool SameName(const std::string& name, const char* field)
{
    // Names match without regard to case, so "lip=…" selects LIp.
    return QString::fromStdString(name).compare(field, Qt::CaseInsensitive) == 0;
}

const TField* FindField(const std::string& name)
{
    for (const auto& field : Fields()) {
        if (SameName(name, field.Name)) {
            return &field;
        }
    }
    return nullptr;
}

std::string FieldNames()
{
    std::string names;
    for (const auto& f : Fields()) {
        names += names.empty() ? f.Name : std::string(", ") + f.Name;
    }
    return names;
}

} // namespace

std::optional<std::string> TSettingChanges::Add(const std::string& argument)
{
    const auto equals = argument.find('=');
    // A missing '=' or an empty name is rejected; an empty value is left to the checks below.
    if (equals == std::string::npos || equals == 0) {
        return "\"" + PrintableText(argument) + "\" is not NAME=VALUE";
    }
    const std::string name = argument.substr(0, equals);
    const std::string value = argument.substr(equals + 1);
    const TField* field = FindField(name);
    if (field == nullptr) {
        // Mac and Ver get their own message instead of the list of fields.
        if (SameName(name, "Mac") || SameName(name, "Ver")) {
            return name + " is the module's own and cannot be set";
        }
        return "unknown field " + PrintableText(name) + "; one of " + FieldNames();
    }
    switch (field->Kind) {
    case TFieldKind::Address:
        if (auto problem = AddressProblem(field->Name, value)) {
            return problem;
        }
        break;
    case TFieldKind::Port:
        if (auto problem = PortProblem(field->Name, value)) {
            return problem;
        }
        break;
    case TFieldKind::Flag:
        // Flags accept exactly the lowercase words on and off; "On" or "1" are rejected.
        if (value != "on" && value != "off") {
            return std::string(field->Name) + ": \"" + PrintableText(value) +
                   "\" must be on or off";
        }
        break;
    }
    if (field->Text != nullptr) {
        const auto member = field->Text;
        // The member pointer and value are captured by copy, so the edit does not depend on
        // argument.
        Edits.push_back([member, value](SettingsSnapshot& s) { s.*member = value; });
    } else {
        const bool on = value == "on";
        // The table's switch function is copied into the closure along with the chosen state.
        Edits.push_back([on, apply = field->Switch](SettingsSnapshot& s) { apply(s, on); });
    }
    return std::nullopt;
}

void TSettingChanges::ApplyTo(SettingsSnapshot& snapshot) const
{
    for (const auto& edit : Edits) {
        edit(snapshot);
    }
}

} // namespace qorvel

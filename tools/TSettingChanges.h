#pragma once

#include "Messages.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qorvel {

// The NAME=VALUE arguments of `set`: each one checked as it is added, then all of them applied,
// in the order given, over the values they change.
class TSettingChanges
{
public:
    // Checks one NAME=VALUE and keeps what it changes; the problem in words otherwise.
    [[nodiscard]] std::optional<std::string> Add(const std::string& argument);

    void ApplyTo(SettingsSnapshot& snapshot) const;

private:
    std::vector<std::function<void(SettingsSnapshot&)>> Edits;
};

} // namespace qorvel

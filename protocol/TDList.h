#pragma once

#include "TDItem.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace qorvel {

// The records of one search, in the order the answers arrived. No lookup, no duplicate check:
// a module that answers twice is listed twice.
class TDList
{
public:
    [[nodiscard]] std::size_t Count() const { return Items.size(); }
    [[nodiscard]] TDItem& Item(std::size_t index) { return *Items.at(index); }
    [[nodiscard]] const TDItem& Item(std::size_t index) const { return *Items.at(index); }
    TDItem& Append(std::unique_ptr<TDItem> item);

    // Frees the records in index order.
    void Clear();

private:
    std::vector<std::unique_ptr<TDItem>> Items;
};

// Frees every record of the list in index order, then the list itself.
void FreeDevices(std::unique_ptr<TDList>& list);

} // namespace qorvel

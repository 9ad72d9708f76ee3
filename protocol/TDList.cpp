/*
 * Owns one search's records; Append throws on a null record and returns the stored one, and
 * FreeDevices clears before dropping the list.
 */
#include "TDList.h"

#include <stdexcept>

namespace qorvel {

TDItem& TDList::Append(std::unique_ptr<TDItem> item)
{
    if (!item) {
        throw std::invalid_argument("TDList::Append: null record");
    }
    Items.push_back(std::move(item));
    return *Items.back();
}

void TDList::Clear()
{
    for (auto& item : Items) {
        item.reset();
    }
    Items.clear();
}

void FreeDevices(std::unique_ptr<TDList>& list)
{
    // A list already freed is left as it is.
    if (list) {
        list->Clear();
        list.reset();
    }
}

} // namespace qorvel

#pragma once

#include "TDItem.h"

#include <QAbstractTableModel>
#include <QPixmap>

#include <functional>
#include <optional>

namespace qorvel {

// The rows of the device list. It holds no records: it knows its row count, which changes only
// when told, and reads a row's record from its source whenever the row is painted.
class TDeviceListModel final : public QAbstractTableModel
{
public:
    using TSource = std::function<std::optional<TDItem>(std::size_t row)>;

    explicit TDeviceListModel(TSource source, QObject* parent = nullptr);

    // Picture 0 of the image list, shown in column 0 of every row.
    void SetRowPicture(const QPixmap& picture) { RowPicture = picture; }

    // The list has count records now. Rows already shown stay as they are; a smaller count
    // (another list) starts the rows afresh.
    void SetCount(std::size_t count);
    // Removes every row.
    void Clear() { SetCount(0); }
    [[nodiscard]] std::size_t Count() const { return Rows; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const TSource Source;
    QPixmap RowPicture;
    std::size_t Rows = 0;
};

} // namespace qorvel

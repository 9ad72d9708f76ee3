#pragma once

#include "TDeviceListModel.h"

#include <QColor>
#include <QTableView>

#include <optional>
#include <utility>

namespace qorvel {

// ListView1: a report of the modules found, one row per record, read-only, single whole-row
// selection. The selected row keeps the highlight colours while the focus is elsewhere.
class TDeviceListView final : public QTableView
{
    Q_OBJECT

public:
    explicit TDeviceListView(TDeviceListModel::TSource source, QWidget* parent = nullptr);

    [[nodiscard]] TDeviceListModel& Model() { return DeviceModel; }
    [[nodiscard]] std::optional<std::size_t> SelectedRow() const;

    // The colours a row is painted in: background, then text.
    [[nodiscard]] std::pair<QColor, QColor> ListView1AdvancedCustomDrawItem(int row) const;

signals:
    // ListView1Change: the selection now names this row, or none.
    void ListView1Change(std::optional<std::size_t> row);

private:
    TDeviceListModel DeviceModel;
};

} // namespace qorvel

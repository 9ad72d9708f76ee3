#pragma once

#include "TDeviceListModel.h"

#include <QColor>
#include <QTableView>

#include <optional>
#include <utility>

class QAction;
class QMenu;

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

    // PopupMenu1, the list's context menu, opened by a right click, the menu key or Shift+F10.
    // The owner connects what its entries do; the list enables each one only when it has
    // something to work on: a selected row, or any row for Export list.
    [[nodiscard]] QMenu* PopupMenu1() const { return Popup; }
    [[nodiscard]] QAction* CopyMac1() const { return CopyMac; }
    [[nodiscard]] QAction* SaveSettings1() const { return SaveSettings; }
    [[nodiscard]] QAction* LoadSettings1() const { return LoadSettings; }
    [[nodiscard]] QAction* ExportList1() const { return ExportList; }
    // Opens PopupMenu1 at a point on the screen; without one, at the selected row.
    void PopupMenu1Popup(std::optional<QPoint> at = std::nullopt);

signals:
    // ListView1Change: the selection now names this row, or none.
    void ListView1Change(std::optional<std::size_t> row);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAction* AddPopupItem(const char* name, const QString& caption);

    TDeviceListModel DeviceModel;
    QMenu* Popup = nullptr;
    QAction* CopyMac = nullptr;
    QAction* SaveSettings = nullptr;
    QAction* LoadSettings = nullptr;
    QAction* ExportList = nullptr;
};

} // namespace qorvel

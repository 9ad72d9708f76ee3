/*
 * Builds the device table over its own TDeviceListModel, with a delegate that paints each row in
 * colours the view picks, so the selected row keeps its highlight without focus. The constructor
 * fixes single whole-row selection, a monospace font and the column widths, and builds the context
 * menu with its four actions, which the owner connects. Selection changes and model resets both
 * emit ListView1Change with the one selected row, or none. Right clicks, keyboard context-menu
 * events, the Menu key and Shift+F10 all go through PopupMenu1Popup, which sets which entries are
 * enabled before showing the menu.
 */
#include "TDeviceListView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

namespace qorvel {
namespace {

// Paints every row in the colours the view decides, so that the selected row looks selected
// whether or not the list has the keyboard focus.
class TRowColourDelegate final : public QStyledItemDelegate
{
public:
    explicit TRowColourDelegate(TDeviceListView& view) : QStyledItemDelegate(&view), View(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const auto [background, text] = View.ListView1AdvancedCustomDrawItem(index.row());
        // Without this the style would draw its own highlight, which depends on focus, over the
        // colours chosen by ListView1AdvancedCustomDrawItem.
        opt.state &= ~QStyle::State_Selected;
        opt.backgroundBrush = background;
        opt.palette.setColor(QPalette::Text, text);
        opt.palette.setColor(QPalette::WindowText, text);
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : nullptr;
        // With no widget there is no style to draw with, and the cell is left unpainted.
        if (style != nullptr) {
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        }
    }

private:
    const TDeviceListView& View;
};

} // namespace

TDeviceListView::TDeviceListView(TDeviceListModel::TSource source, QWidget* parent)
    : QTableView(parent), DeviceModel(std::move(source))
{
    setObjectName("ListView1");
    setModel(&DeviceModel);
    // The delegate has the view as its QObject parent, so it goes away with the view.
    setItemDelegate(new TRowColourDelegate(*this));

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setIconSize(QSize(16, 16));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    QFont font;
    font.setFamilies({"Lucida Console", "Liberation Mono", "DejaVu Sans Mono", "Monospace"});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(16);
    setFont(font);

    verticalHeader()->hide();
    // Each row is the font's line height plus 4 pixels.
    verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The header keeps the parent's font, not the monospace one the cells use.
    header->setFont(parent != nullptr ? parent->font() : QFont());
    header->setMinimumSectionSize(16);
    // Column 0 is wide enough only for the 16-pixel icon.
    setColumnWidth(0, 20);
    setColumnWidth(1, 250);

    // A popup takes no font from its parent widget: the window's, as the header has.
    Popup = new QMenu(this);
    Popup->setObjectName("PopupMenu1");
    Popup->setFont(header->font());
    CopyMac = AddPopupItem("CopyMac1", QStringLiteral("Copy MAC"));
    SaveSettings = AddPopupItem("SaveSettings1", QStringLiteral("Save settings\u2026"));
    LoadSettings = AddPopupItem("LoadSettings1", QStringLiteral("Load settings\u2026"));
    Popup->addSeparator();
    ExportList = AddPopupItem("ExportList1", QStringLiteral("Export list\u2026"));

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit ListView1Change(SelectedRow()); });
    // A reset clears the selection, so this connection also tells the owner that the selected row
    // is gone.
    connect(&DeviceModel, &QAbstractItemModel::modelReset, this,
            [this] { emit ListView1Change(SelectedRow()); });
}

std::optional<std::size_t> TDeviceListView::SelectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    // Both no selection and more than one selected row give nullopt.
    if (rows.size() != 1) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(rows.first().row());
}

QAction* TDeviceListView::AddPopupItem(const char* name, const QString& caption)
{
    QAction* action = Popup->addAction(caption);
    action->setObjectName(name);
    return action;
}

void TDeviceListView::PopupMenu1Popup(std::optional<QPoint> at)
{
    // Copy MAC, Save settings and Load settings need a selected row; Export list needs only one
    // row to exist.
    const bool selected = SelectedRow().has_value();
    for (QAction* action : {CopyMac, SaveSettings, LoadSettings}) {
        action->setEnabled(selected);
    }
    ExportList->setEnabled(DeviceModel.Count() > 0);
    if (!at) {
        // From the keyboard: below the selected row, or at the top of the list.
        const QRect row =
            selected ? visualRect(DeviceModel.index(static_cast<int>(*SelectedRow()), 1)) : QRect();
        // visualRect is in viewport coordinates, so it is mapped to the screen. With no selection
        // the menu opens at the viewport's top-left corner.
        at = viewport()->mapToGlobal(row.isValid() ? row.bottomLeft() : QPoint(0, 0));
    }
    Popup->popup(*at);
}

void TDeviceListView::contextMenuEvent(QContextMenuEvent* event)
{
    // A mouse request opens at the click point; any other reason opens at the selected row.
    if (event->reason() == QContextMenuEvent::Mouse) {
        PopupMenu1Popup(event->globalPos());
    } else {
        PopupMenu1Popup();
    }
    event->accept();
}

void TDeviceListView::keyPressEvent(QKeyEvent* event)
{
    // Not every platform turns these keys into a context menu event of its own.
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    // Shift must be the only modifier, so Ctrl+Shift+F10 still goes to the table.
    if (event->key() == Qt::Key_Menu || shiftF10) {
        PopupMenu1Popup();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

std::pair<QColor, QColor> TDeviceListView::ListView1AdvancedCustomDrawItem(int row) const
{
    const auto selected = SelectedRow();
    // Only the one selected row gets the highlight pair; every other row gets the base and text
    // colours of the active palette.
    if (selected && static_cast<int>(*selected) == row) {
        return {palette().color(QPalette::Active, QPalette::Highlight),
                palette().color(QPalette::Active, QPalette::HighlightedText)};
    }
    return {palette().color(QPalette::Active, QPalette::Base),
            palette().color(QPalette::Active, QPalette::Text)};
}

} // namespace qorvel

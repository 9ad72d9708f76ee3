#include "TDeviceListView.h"

#include <QHeaderView>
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
        opt.state &= ~QStyle::State_Selected;
        opt.backgroundBrush = background;
        opt.palette.setColor(QPalette::Text, text);
        opt.palette.setColor(QPalette::WindowText, text);
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : nullptr;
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
    verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setFont(parent != nullptr ? parent->font() : QFont());
    header->setMinimumSectionSize(16);
    setColumnWidth(0, 20);
    setColumnWidth(1, 250);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit ListView1Change(SelectedRow()); });
    connect(&DeviceModel, &QAbstractItemModel::modelReset, this,
            [this] { emit ListView1Change(SelectedRow()); });
}

std::optional<std::size_t> TDeviceListView::SelectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.size() != 1) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(rows.first().row());
}

std::pair<QColor, QColor> TDeviceListView::ListView1AdvancedCustomDrawItem(int row) const
{
    const auto selected = SelectedRow();
    if (selected && static_cast<int>(*selected) == row) {
        return {palette().color(QPalette::Active, QPalette::Highlight),
                palette().color(QPalette::Active, QPalette::HighlightedText)};
    }
    return {palette().color(QPalette::Active, QPalette::Base),
            palette().color(QPalette::Active, QPalette::Text)};
}

} // namespace qorvel

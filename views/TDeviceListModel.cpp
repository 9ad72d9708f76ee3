/*
 * Backs the device table with nothing but a row count and a callback that reads one row's record.
 * SetCount either announces new rows or resets the model. data asks the source for a record each
 * time the view wants column 1's text. Column 0 carries only the shared picture, as decoration.
 */
#include "TDeviceListModel.h"

namespace qorvel {

TDeviceListModel::TDeviceListModel(TSource source, QObject* parent)
    : QAbstractTableModel(parent), Source(std::move(source))
{}

void TDeviceListModel::SetCount(std::size_t count)
{
    if (count == Rows) {
        return;
    }
    // Growing from 3 to 5 announces only rows 3 and 4, so the rows already shown and their
    // selection stay put.
    if (count > Rows) {
        beginInsertRows({}, static_cast<int>(Rows), static_cast<int>(count) - 1);
        Rows = count;
        endInsertRows();
        return;
    }
    // Any shrink, including Clear's 0, resets the whole model instead, and a reset drops the
    // view's selection.
    beginResetModel();
    Rows = count;
    endResetModel();
}

int TDeviceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(Rows);
}

int TDeviceListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant TDeviceListModel::data(const QModelIndex& index, int role) const
{
    // Guards against an index past the current count, which the source is never asked about.
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= Rows) {
        return {};
    }
    if (index.column() == 0) {
        return role == Qt::DecorationRole && !RowPicture.isNull() ? QVariant(RowPicture)
                                                                  : QVariant();
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    // ListView1Data: column 1 is the record's MAC, read at the moment the row is painted.
    const std::optional<TDItem> item = Source(static_cast<std::size_t>(index.row()));
    // When the source has no record for the row, the cell shows an empty string.
    return item ? QString::fromLatin1(item->Mac.data(), static_cast<qsizetype>(item->Mac.size()))
                : QString();
}

QVariant TDeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 1) {
        return QStringLiteral("Mac");
    }
    return {};
}

Qt::ItemFlags TDeviceListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace qorvel

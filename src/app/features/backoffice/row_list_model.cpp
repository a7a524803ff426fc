/*
 * Keeps a list of maps and announces each change through the Qt model signals that fit it, so an
 * attached view updates just the rows concerned.
 */
#include "features/backoffice/row_list_model.h"

namespace {
constexpr int kRowRole = Qt::UserRole + 1;
}

void RowListModel::reset(const QList<QVariantMap>& rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void RowListModel::append(const QList<QVariantMap>& rows)
{
    if (rows.isEmpty())
        return;
    // The last index is inclusive: 5 rows added to 20 announce 20 to 24. An empty page would give
    // a last index below the first, hence the early return.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
    m_rows.append(rows);
    endInsertRows();
}

void RowListModel::replace(int row, const QVariantMap& values)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row] = values;
    emit dataChanged(index(row), index(row));
}

int RowListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RowListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || role != kRowRole)
        return {};
    return m_rows[index.row()];
}

QHash<int, QByteArray> RowListModel::roleNames() const
{
    return {{kRowRole, "row"}};
}

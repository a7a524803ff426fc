#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>

// The rows of a back-office list as the view shows them, each a map under the role "row". A page
// appended or a row replaced changes only those rows, so the list keeps its scroll position.
class RowListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void reset(const QList<QVariantMap>& rows);
    void append(const QList<QVariantMap>& rows);
    void replace(int row, const QVariantMap& values);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<QVariantMap> m_rows;
};

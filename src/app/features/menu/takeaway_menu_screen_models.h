#pragma once

#include "ordering/menu_product.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

// The product grid's cells: the products' cards in order and, while a further page loads, one
// spinner cell and two blank cells after them. Re-applying the same products keeps the rows (and
// so the customer's place in the grid); removals and appended pages change only their rows. The
// grid keeps this one model in every mode: a grid given another model reuses the cards it made for
// the first one without redrawing them.
class TakeawayMenuProductModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { KindRole = Qt::UserRole + 1, ProductIdRole, NameRole, DescriptionRole, PriceTextRole,
                StrikePriceTextRole, ImageUrlRole };

    using QAbstractListModel::QAbstractListModel;

    void setProducts(const QList<MenuProductPtr>& products);
    void setLoadingMore(bool loadingMore);
    // The money texts follow the configured currency symbol.
    void refreshTexts();

    int productCount() const { return int(m_products.size()); }
    // The product a card draws: a tap on the card opens this one. Null for other cells.
    MenuProductPtr productAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<MenuProductPtr> m_products;
    bool m_loadingMore = false;
};

// The category column's entries, with the selected one marked. Selecting another category or
// re-applying the same list changes only the marks.
class TakeawayMenuCategoryModel : public QAbstractListModel
{
    Q_OBJECT

public:
    struct Entry
    {
        QString key;       // the category id's text form
        QString name;
        QString imageUrl;  // empty: the icon fallback shows
        QString icon;      // the fallback's picture (see TakeawayMenuCategoryModel::iconFor)
    };

    enum Role { KeyRole = Qt::UserRole + 1, NameRole, ImageUrlRole, IconRole, SelectedRole };

    using QAbstractListModel::QAbstractListModel;

    void setEntries(const QList<Entry>& entries, const QString& selectedKey);
    const QList<Entry>& entries() const { return m_entries; }

    // The fallback picture of a category name, by the first word found in it: "fastFood" (deal,
    // meal), "newBadge", "award" (best), "pizza", "plate" (side), "drink", "burger", "star"
    // (loyalty), else "menu".
    static QString iconFor(const QString& categoryName);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Entry> m_entries;
    QString m_selectedKey;
};

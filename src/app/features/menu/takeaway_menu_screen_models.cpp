/*
 * Feeds a product grid and a category column, announcing the smallest row change it can find for
 * new data. The product model turns products into text keys of what a card shows, compares old
 * keys with new ones, then inserts, removes or resets. Its loading cells are not stored:
 * rowCount() and data() derive them from a flag, after the last product. The row count changes
 * between the matching begin and end calls, so the view and rowCount() agree. The category model
 * compares entry keys alone and either resets or refreshes its rows in place.
 */
#include "features/menu/takeaway_menu_screen_models.h"

#include "core/config/kiosk_config.h"
#include "core/backend/kiosk_api.h"

namespace {

constexpr int kLoadingMoreCells = 3;

// What a card shows of a product: two products that show alike keep their row.
QString shownAs(const MenuProduct& product)
{
    // Seventeen significant digits keep different prices different, and the 0x1f separator stops
    // neighbouring fields from running together. Prices go in as numbers, so a changed currency
    // symbol does not alter the key; refreshTexts() covers that case.
    return QStringList{product.id ? QString::number(*product.id) : QString(), product.name, product.description,
                       QString::number(product.price, 'g', 17),
                       product.strikePrice ? QString::number(*product.strikePrice, 'g', 17) : QString(),
                       product.image.value_or(QString())}
        .join(QChar(0x1f));
}

QStringList shownAs(const QList<MenuProductPtr>& products)
{
    QStringList keys;
    keys.reserve(products.size());
    for (const MenuProductPtr& product : products)
        keys.append(shownAs(*product));
    return keys;
}

// The rows of `before` that are not in `after`, when `after` is `before` with some rows taken out.
std::optional<QList<int>> removedRows(const QStringList& before, const QStringList& after)
{
    // One pass matches `after` against `before` in order: A, B, C, D against A, C keeps two and
    // yields rows 1 and 3. An empty `after` yields all the rows.
    QList<int> removed;
    qsizetype kept = 0;
    for (qsizetype row = 0; row < before.size(); ++row) {
        if (kept < after.size() && before[row] == after[kept])
            ++kept;
        else
            removed.append(int(row));
    }
    // Something in `after` found no partner in order, so rows were added, altered or moved and
    // removals alone cannot explain the change.
    if (kept != after.size())
        return std::nullopt;
    return removed;
}

}  // namespace

void TakeawayMenuProductModel::setProducts(const QList<MenuProductPtr>& products)
{
    const QStringList before = shownAs(m_products);
    const QStringList after = shownAs(products);
    if (before == after) {
        // The cards look the same, but the objects may be new ones, and productAt() must hand out
        // the current ones.
        m_products = products;
        return;
    }
    // Old rows followed by new ones: going from 20 to 40 products announces rows 20 to 39, and
    // loading cells, if present, move down behind them. A first fill of an empty model comes
    // through here too.
    if (after.size() > before.size() && after.mid(0, before.size()) == before) {
        beginInsertRows({}, int(before.size()), int(after.size()) - 1);
        m_products = products;
        endInsertRows();
        return;
    }
    if (const std::optional<QList<int>> removed = removedRows(before, after)) {
        // From the end, so the rows still to remove keep their numbers.
        for (auto row = removed->crbegin(); row != removed->crend(); ++row) {
            beginRemoveRows({}, *row, *row);
            m_products.removeAt(*row);
            endRemoveRows();
        }
        // The remaining rows show the same texts, so taking over the new objects needs no signal.
        m_products = products;
        return;
    }
    beginResetModel();
    m_products = products;
    endResetModel();
}

void TakeawayMenuProductModel::setLoadingMore(bool loadingMore)
{
    if (m_loadingMore == loadingMore)
        return;
    // The loading cells start right after the last product: with 20 products they are rows 20 to
    // 22. The flag flips inside the begin and end calls because rowCount() reads it.
    const int first = int(m_products.size());
    if (loadingMore) {
        beginInsertRows({}, first, first + kLoadingMoreCells - 1);
        m_loadingMore = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, first, first + kLoadingMoreCells - 1);
        m_loadingMore = false;
        endRemoveRows();
    }
}

void TakeawayMenuProductModel::refreshTexts()
{
    // An empty model has no last row to name. The range stops at the last product, as loading
    // cells carry no price texts.
    if (!m_products.isEmpty())
        emit dataChanged(index(0), index(int(m_products.size()) - 1), {PriceTextRole, StrikePriceTextRole});
}

MenuProductPtr TakeawayMenuProductModel::productAt(int row) const
{
    return row >= 0 && row < m_products.size() ? m_products[row] : nullptr;
}

int TakeawayMenuProductModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_products.size()) + (m_loadingMore ? kLoadingMoreCells : 0);
}

QVariant TakeawayMenuProductModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Rows past the products are loading cells and must return before m_products is indexed below.
    // With 20 products, row 20 is the spinner and rows 21 and 22 are blank.
    if (index.row() >= m_products.size()) {
        if (role == KindRole)
            return index.row() == m_products.size() ? QStringLiteral("spinner") : QStringLiteral("blank");
        return {};
    }
    const MenuProduct& product = *m_products[index.row()];
    switch (role) {
    case KindRole: return QStringLiteral("product");
    case ProductIdRole: return product.id ? QString::number(*product.id) : QString();
    case NameRole: return product.name;
    case DescriptionRole: return product.description;
    case PriceTextRole: return KioskConfig::priceText(product.price);
    case StrikePriceTextRole:
        // A strike price of 0 counts as none, so the card gets an empty text.
        return product.strikePrice && *product.strikePrice > 0
                   ? KioskConfig::priceText(*product.strikePrice)
                   : QString();
    case ImageUrlRole: return KioskApi::resolveMediaUrl(product.image.value_or(QString()));
    default: return {};
    }
}

QHash<int, QByteArray> TakeawayMenuProductModel::roleNames() const
{
    return {{KindRole, "kind"}, {ProductIdRole, "productId"}, {NameRole, "name"},
            {DescriptionRole, "description"}, {PriceTextRole, "priceText"},
            {StrikePriceTextRole, "strikePriceText"}, {ImageUrlRole, "imageUrl"}};
}

void TakeawayMenuCategoryModel::setEntries(const QList<Entry>& entries, const QString& selectedKey)
{
    const auto keysOf = [](const QList<Entry>& list) {
        QStringList keys;
        for (const Entry& entry : list)
            keys.append(entry.key);
        return keys;
    };
    // Keys are compared in order, so a reordered list also resets. The selected key is set before
    // the reset ends, so rows read afterwards carry the right mark.
    if (keysOf(entries) != keysOf(m_entries)) {
        beginResetModel();
        m_entries = entries;
        m_selectedKey = selectedKey;
        endResetModel();
        return;
    }
    m_entries = entries;
    m_selectedKey = selectedKey;
    // Without a role list the signal covers all roles, so changed names and pictures are redrawn
    // along with the marks.
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(int(m_entries.size()) - 1));
}

QString TakeawayMenuCategoryModel::iconFor(const QString& categoryName)
{
    static const QList<std::pair<QStringList, QString>> kIcons = {
        {{QStringLiteral("deal"), QStringLiteral("meal")}, QStringLiteral("fastFood")},
        {{QStringLiteral("new")}, QStringLiteral("newBadge")},
        {{QStringLiteral("best")}, QStringLiteral("award")},
        {{QStringLiteral("pizza")}, QStringLiteral("pizza")},
        {{QStringLiteral("side")}, QStringLiteral("plate")},
        {{QStringLiteral("drink")}, QStringLiteral("drink")},
        {{QStringLiteral("burger")}, QStringLiteral("burger")},
        {{QStringLiteral("loyalty")}, QStringLiteral("star")},
    };
    const QString name = categoryName.toLower();
    // The order of the table decides when several words match: "Pizza Meal" gets "fastFood"
    // because "meal" stands before "pizza". Words match inside longer ones, so "Drinks" finds
    // "drink".
    for (const auto& [words, icon] : kIcons) {
        for (const QString& word : words) {
            if (name.contains(word))
                return icon;
        }
    }
    return QStringLiteral("menu");
}

int TakeawayMenuCategoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant TakeawayMenuCategoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry& entry = m_entries[index.row()];
    switch (role) {
    case KeyRole: return entry.key;
    case NameRole: return entry.name;
    case ImageUrlRole: return entry.imageUrl;
    case IconRole: return entry.icon;
    case SelectedRole: return entry.key == m_selectedKey;
    default: return {};
    }
}

QHash<int, QByteArray> TakeawayMenuCategoryModel::roleNames() const
{
    return {{KeyRole, "key"}, {NameRole, "name"}, {ImageUrlRole, "imageUrl"}, {IconRole, "icon"},
            {SelectedRole, "selected"}};
}

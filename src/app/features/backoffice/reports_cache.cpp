#include "features/backoffice/reports_cache.h"

#include <QHash>

namespace {

QHash<QString, ReportsPage>& entries()
{
    static QHash<QString, ReportsPage> cache;
    return cache;
}

}  // namespace

namespace reports_cache {

QString key(const QString& fromParam, const QString& toParam, const QString& kioskId)
{
    return fromParam + u'|' + toParam + u'|' + kioskId;
}

std::optional<ReportsPage> fresh(const QString& key, const QDateTime& now)
{
    const auto entry = entries().constFind(key);
    if (entry == entries().cend() || entry->fetchedAt.msecsTo(now) >= freshForMs)
        return std::nullopt;
    return *entry;
}

void store(const QString& key, ReportsPage page)
{
    entries().insert(key, std::move(page));
}

void remove(const QString& key)
{
    entries().remove(key);
}

void clear()
{
    entries().clear();
}

}  // namespace reports_cache

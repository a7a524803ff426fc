/*
 * Keeps fetched report pages in one hash for the whole process, keyed by filter; the functions
 * reach it through entries(), which sets it up on first use.
 */
#include "features/backoffice/reports_cache.h"

#include "core/config/kiosk_config.h"

#include <QHash>

namespace {

QHash<QString, ReportsPage>& entries()
{
    // The initializer runs once, so the signal is connected once, however often the cache is used.
    static QHash<QString, ReportsPage> cache = [] {
        // One enrolment's reports never show under the next.
        QObject::connect(KioskConfig::instance(), &KioskConfig::staffAccessReset, KioskConfig::instance(),
                         [] { reports_cache::clear(); });
        return QHash<QString, ReportsPage>();
    }();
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
    // An entry aged 59999 ms is returned, one aged 60000 ms is not. Stale entries stay stored
    // until overwritten, removed or cleared.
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

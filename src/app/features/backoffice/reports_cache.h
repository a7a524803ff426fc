#pragma once

#include "core/base/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The reports screen's replies, kept per filter ("from|to|kiosk") until the kiosk's enrolment
// ends, so that leaving the screen and coming back within a minute shows the same pages without
// asking.
struct ReportsPage
{
    QDateTime fetchedAt;
    bool hasMore = false;
    Json kiosks = Json::array();
    int page = 1;
    Json records = Json::array();
    Json summary;  // null when the replies brought none
};

namespace reports_cache {

inline constexpr qint64 freshForMs = 60000;

QString key(const QString& fromParam, const QString& toParam, const QString& kioskId);
// The entry while it is younger than a minute at `now`.
std::optional<ReportsPage> fresh(const QString& key, const QDateTime& now);
void store(const QString& key, ReportsPage page);
void remove(const QString& key);
void clear();

}  // namespace reports_cache

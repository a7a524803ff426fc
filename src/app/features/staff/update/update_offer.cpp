/*
 * Stateless helpers for the update: they read the check's JSON with fallbacks for missing fields,
 * build the uncached address, split a path and format the progress line.
 */
#include "features/staff/update/update_offer.h"

#include <QUrlQuery>

#include <cmath>

namespace update_offer {

namespace {

QString asText(const Json& value)
{
    // A version sent as the number 2.5 becomes "2.5" instead of throwing.
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

}  // namespace

Offer read(const Json& data, const QString& currentVersion)
{
    Offer offer;
    offer.latestVersion = currentVersion;
    if (!data.is_object())
        return offer;
    const Json flag = data.value("has_update", Json());
    // The type is tested first, so the string "true" counts as no update.
    offer.hasUpdate = flag.is_boolean() && flag.get<bool>();
    const Json latest = data.value("latest_version", Json());
    if (!latest.is_null())
        offer.latestVersion = asText(latest);
    const Json url = data.value("download_url", Json());
    if (!url.is_null())
        offer.downloadUrl = asText(url);
    return offer;
}

QUrl withNoCache(const QUrl& url, qint64 nowMs)
{
    QUrlQuery query(url);
    // Removing an earlier value keeps repeated calls from piling up entries.
    query.removeAllQueryItems(QStringLiteral("nocache"));
    query.addQueryItem(QStringLiteral("nocache"), QString::number(nowMs));
    QUrl result = url;
    result.setQuery(query);
    return result;
}

ProgramPath splitProgramPath(const QString& path)
{
    // In "C:\app/kiosk.exe" the separators sit at 2 and 6, so the cut is 6.
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    if (cut < 0)
        return {QStringLiteral("."), path};
    return {path.left(cut), path.mid(cut + 1)};
}

QString statusLine(double progress, const QString& status)
{
    if (progress <= 0)
        return status;
    // 0.426 shows as 43%.
    return QString::number(std::lround(progress * 100)) + QStringLiteral("%  \u2013  ") + status;
}

}  // namespace update_offer

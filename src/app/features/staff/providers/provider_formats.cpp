/*
 * Reads, formats and converts values for the provider pages, without keeping any state. Objects
 * from a provider are read by key as text, and dates, countdowns and counts become display lines.
 * The two variant functions carry JSON to and from QML by way of Qt's own JSON types.
 */
#include "features/staff/providers/provider_formats.h"

#include "core/base/error_text.h"
#include "core/base/item_fields.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJSValue>
#include <QJsonValue>

namespace provider_formats {

namespace {

// English month names whatever the machine's locale.
const char* const kMonthAbbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QDateTime parseIso(QString text)
{
    // Position 10 is just behind the date: "2024-03-05 14:07" becomes "2024-03-05T14:07". The
    // length check keeps a bare date from being read past its end.
    if (text.size() > 10 && text.at(10) == u' ')
        text[10] = u'T';
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid()) {
        // A text that does not read as a moment gets a second try as a date alone, which stands
        // for the start of that day in local time.
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid())
            moment = date.startOfDay();
    }
    return moment;
}

// Pads but never cuts: 5 gives "05" and 100 stays "100".
QString padded(qint64 value)
{
    return QString::number(value).rightJustified(2, u'0');
}

}  // namespace

QString firstText(const Json& object, std::initializer_list<const char*> keys)
{
    // Guards the lookup by key, so a list, a plain value or null gives an empty text.
    const Json* value = object.is_object() ? item_fields::firstValue(object, keys) : nullptr;
    return value ? item_fields::textOf(*value) : QString();
}

QString formatDate(const QString& text)
{
    if (text.isEmpty())
        return {};
    const QDateTime moment = parseIso(text.trimmed());
    if (!moment.isValid())
        return text;
    // Converted before the date is taken, because the day can change too: 23:30 UTC falls on the
    // next day in a zone ahead of UTC.
    const QDateTime local = moment.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    return QStringLiteral("%1 %2 %3 · %4:%5")
        .arg(date.day())
        .arg(QLatin1String(kMonthAbbreviations[date.month() - 1]))
        .arg(date.year())
        .arg(padded(time.hour()), padded(time.minute()));
}

QString formatCountdown(int seconds)
{
    // 125 gives 2 and 5, so "02:05". Minutes are not carried into hours.
    return padded(seconds / 60) + u':' + padded(seconds % 60);
}

bool isReadyStatus(const QString& status)
{
    const QString lower = status.toLower();
    return lower == QLatin1String("active") || lower == QLatin1String("available");
}

QString countLine(qsizetype count, const QString& noun)
{
    return QString::number(count) + u' ' + noun + (count == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" found — tap to select");
}

QString failureText(const std::exception& error)
{
    return error_text::friendly(QString::fromUtf8(error.what()));
}

QVariant toVariant(const Json& value)
{
    // A JSON document in Qt has an object or an array at its root, so the value travels inside a
    // one-element array. That way plain values and null come through as well.
    return QJsonDocument::fromJson(QByteArray::fromStdString(Json::array({value}).dump())).array().first().toVariant();
}

Json fromVariant(const QVariant& value)
{
    // A map handed on through a view's property arrives wrapped as a script value.
    const QVariant plain = value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
    const QByteArray text = QJsonDocument(QJsonArray{QJsonValue::fromVariant(plain)}).toJson(QJsonDocument::Compact);
    // Parsing is told not to throw. A text it cannot read gives a value that is no array, and the
    // caller gets null.
    const Json parsed = Json::parse(text.toStdString(), nullptr, false);
    return parsed.is_array() && !parsed.empty() ? parsed.front() : Json();
}

}  // namespace provider_formats

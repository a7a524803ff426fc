/*
 * Fetches report records for a date range and a kiosk and turns them into text rows, totals and
 * kiosk choices. A filter change stores the new value and calls reload(), which drops the cached
 * entry for that filter and runs _load(); this shows a fresh entry or asks for page 1. _loadMore()
 * appends further pages and stores the grown list again. Each _load() raises m_generation, and a
 * reply that comes back under an older number does not reach the screen. Records and their display
 * rows are kept side by side, since print() finds a record by its row index.
 */
#include "features/backoffice/reports_screen.h"

#include "core/backend/kiosk_api.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/base/item_fields.h"
#include "core/base/money.h"
#include "core/config/kiosk_config.h"
#include "features/backoffice/reports_cache.h"
#include "printing/daily_report_print.h"
#include "ui/print_loader.h"
#include "shell/view_url.h"

#include <QPointer>
#include <QRegularExpression>

namespace {

const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The reply's parts; a failed request gives none.
struct ReportsReply
{
    Json records = Json::array();
    bool hasMore = false;
    // Null marks a reply without totals; the loaders then skip setSummary().
    Json summary;
    Json kiosks = Json::array();
};

ReportsReply readReply(const Json& data)
{
    ReportsReply reply;
    // Anything but an object gives the empty defaults, so callers need no check of their own.
    if (!data.is_object())
        return reply;
    if (const Json* records = item_fields::valueAt(data, "records"); records && records->is_array()) {
        for (const Json& record : *records) {
            if (record.is_object())
                reply.records.push_back(record);
        }
    }
    // Only a JSON true keeps paging on; a missing key counts as false.
    reply.hasMore = data.value("has_more", Json()) == true;
    if (const Json* summary = item_fields::valueAt(data, "summary"); summary && summary->is_object())
        reply.summary = *summary;
    if (const Json* kiosks = item_fields::valueAt(data, "kiosks"); kiosks && kiosks->is_array()) {
        for (const Json& kiosk : *kiosks) {
            if (kiosk.is_object())
                reply.kiosks.push_back(kiosk);
        }
    }
    return reply;
}

double numberAt(const Json& object, const char* key)
{
    const Json* value = item_fields::valueAt(object, key);
    // A missing key and a value of another type both count as 0, even a number sent as text such
    // as "12.5".
    return value && value->is_number() ? value->get<double>() : 0.0;
}

QString shownText(const Json& object, const char* key)
{
    const Json* value = item_fields::valueAt(object, key);
    return value ? item_fields::shown(item_fields::textOf(*value)) : QString();
}

}  // namespace

ReportsScreenState::ReportsScreenState(QObject* parent)
    : QObject(parent)
{
    // m_generation is still 0 here, which lets this first load take its pages from the cache.
    reload();
}

QString ReportsScreenState::amountText(const char* key) const
{
    // Until a summary has arrived the amount is shown as zero.
    return money::text(KioskConfig::currencySymbol(), m_summary.is_object() ? numberAt(m_summary, key) : 0.0);
}

QString ReportsScreenState::cashText() const
{
    return amountText("cash_amount");
}

QString ReportsScreenState::cardText() const
{
    return amountText("card_amount");
}

QString ReportsScreenState::totalText() const
{
    return amountText("total_amount");
}

QVariantList ReportsScreenState::kioskChoices() const
{
    // The id -1 stands for no kiosk filter; chooseKiosk() turns any negative id back into an empty
    // choice.
    QVariantList choices{QVariantMap{{"id", -1}, {"name", QStringLiteral("All Kiosks")}}};
    for (const Json& kiosk : m_kiosks) {
        const Json* id = item_fields::valueAt(kiosk, "id");
        // The choice is kept as a qint64, so a kiosk without an integer id could not be selected
        // and is left out.
        if (!id || !id->is_number_integer())
            continue;
        const QString name = shownText(kiosk, "name");
        choices.append(QVariantMap{{"id", id->get<qint64>()}, {"name", name.isEmpty() ? QStringLiteral("Kiosk") : name}});
    }
    return choices;
}

QString ReportsScreenState::kioskLabel() const
{
    for (const QVariant& choice : kioskChoices()) {
        const QVariantMap entry = choice.toMap();
        if (m_kioskId && entry.value("id").toLongLong() == *m_kioskId)
            return entry.value("name").toString();
    }
    // A chosen kiosk that is not in the list, for instance because the list has not arrived, gets
    // a general name and not "All Kiosks".
    return m_kioskId ? QStringLiteral("Kiosk") : QStringLiteral("All Kiosks");
}

QString ReportsScreenState::fromText() const
{
    return m_range.from ? formatDisplay(formatParam(*m_range.from)) : QString();
}

QString ReportsScreenState::toText() const
{
    return m_range.to ? formatDisplay(formatParam(*m_range.to)) : QString();
}

// Takes a date alone or with a time and an offset. The time is matched but dropped, without any
// zone conversion: "2024-03-05T23:30:00Z" gives "05 Mar 2024". Text of another form, or a day that
// does not exist such as "2024-02-30", comes back unchanged.
QString ReportsScreenState::formatDisplay(const QString& text)
{
    static const QRegularExpression iso(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})(?:[T ][0-9]{2}(?::?[0-9]{2}(?::?[0-9]{2}(?:[.,][0-9]+)?)?)?"
        "(?:Z|[+-][0-9]{2}(?::?[0-9]{2})?)?)?$"));
    const QRegularExpressionMatch match = iso.match(text.trimmed());
    if (!match.hasMatch())
        return text;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return text;
    // Months count from 1 and the table from 0, so March reads index 2; the validity check above
    // keeps the index in range.
    return QStringLiteral("%1 %2 %3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(kShortMonths[date.month() - 1]))
        .arg(date.year());
}

// Month and day are padded to two digits, so 5 March 2024 gives "2024-03-05", a form that
// formatDisplay() reads back. An invalid date gives empty text.
QString ReportsScreenState::formatParam(const QDate& date)
{
    if (!date.isValid())
        return {};
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Has to cover each filter that buildParams() sends, or two different filters would share one
// entry. Kiosk 7 ends the key with "|7"; without a kiosk the last part is empty.
QString ReportsScreenState::cacheKey() const
{
    return reports_cache::key(formatParam(fromDate()), formatParam(toDate()),
                              m_kioskId ? QString::number(*m_kioskId) : QString());
}

Navigator::Route ReportsScreenState::datePickerRoute(bool from) const
{
    const QDate today = Clock::now().date();
    const DateRange::Picker picker = from ? m_range.fromPicker(today) : m_range.toPicker(today);
    return {QString(), viewUrl(QStringLiteral("features/backoffice/DatePickerDialog.qml")),
            {{QStringLiteral("firstDay"), formatParam(picker.first)},
             {QStringLiteral("lastDay"), formatParam(picker.last)},
             {QStringLiteral("initialDay"), formatParam(picker.initial)},
             {QStringLiteral("accentColor"), m_accentColor}},
            Navigator::Kind::Dialog};
}

void ReportsScreenState::pickDate(bool from)
{
    if (from || m_range.canPickTo())
        fireAndForget(_pickDate(from));
}

QCoro::Task<> ReportsScreenState::_pickDate(bool from)
{
    const QPointer<ReportsScreenState> self(this);
    QCoro::Task<QVariant> dialog = Navigator::instance()->push(datePickerRoute(from));
    const QVariant picked = co_await std::move(dialog);
    const QDate day = QDate::fromString(picked.toString(), Qt::ISODate);
    // A dialog closed without a choice gives no valid day and changes nothing.
    if (!self || !day.isValid())
        co_return;
    if (from)
        pickFromDate(day);
    else
        pickToDate(day);
}

void ReportsScreenState::pickFromDate(const QDate& date)
{
    if (!date.isValid())
        return;
    m_range.pickFrom(date);
    emit filtersChanged();
    reload();
}

void ReportsScreenState::pickToDate(const QDate& date)
{
    // pickDate() has checked canPickTo() already, but the range may have changed while the dialog
    // was open, and this method can be called without it.
    if (!date.isValid() || !m_range.canPickTo())
        return;
    m_range.pickTo(date);
    emit filtersChanged();
    reload();
}

void ReportsScreenState::chooseKiosk(qint64 kioskId)
{
    m_kioskId = kioskId < 0 ? std::nullopt : std::optional<qint64>(kioskId);
    emit filtersChanged();
    reload();
}

void ReportsScreenState::clearFilters()
{
    // Both filters are emptied before the single reload(), so only one request goes out.
    m_range = {};
    m_kioskId.reset();
    emit filtersChanged();
    reload();
}

// Every filter change asks the backend again; only the screen's opening may be served from the cache.
void ReportsScreenState::reload()
{
    // The filter has been changed by now, so this removes the entry of the new filter, not of the
    // one just left. Callers have to set their filter first.
    if (m_generation > 0)
        reports_cache::remove(cacheKey());
    fireAndForget(_load());
}

void ReportsScreenState::retry()
{
    fireAndForget(_load());
}

void ReportsScreenState::loadMore()
{
    fireAndForget(_loadMore());
}

void ReportsScreenState::print(int row)
{
    // The record is handed over by value, so the print keeps its own copy when a reload replaces
    // m_records.
    if (row >= 0 && row < int(m_records.size()))
        fireAndForget(_printRecord(m_records[std::size_t(row)]));
}

// The print reads the filter as it stands when the card's "Print" is tapped.
QCoro::Task<> ReportsScreenState::_printRecord(Json record)
{
    const DailyReportJob job{record, m_kioskId, m_kiosks, formatDisplay(shownText(record, "order_date"))};
    // Turns null if the screen is destroyed while the print is running, which a plain pointer
    // would not show.
    const QPointer<QObject> screen(this);
    std::function<QCoro::Task<>()> printing = [job, screen]() { return daily_report::print(job, screen); };
    QCoro::Task<> running = runWithPrintLoader(this, printing);
    co_await std::move(running);
}

QCoro::Task<> ReportsScreenState::_load()
{
    // Raised even when the cache answers, so that a request still under way for the former filter
    // cannot overwrite the cached page.
    const int generation = ++m_generation;
    // Taken before the wait: by the time the reply comes the filter may be another, and the page
    // has to be stored under the one it was asked for.
    const QString key = cacheKey();
    // The entry's age counts from the start of the request, so a slow reply does not make its data
    // look newer than it is.
    const QDateTime startedAt = Clock::now();
    if (const std::optional<ReportsPage> cached = reports_cache::fresh(key, startedAt)) {
        m_loadFailed = false;
        // Paging goes on where the stored list ended: an entry that holds pages 1 to 3 makes
        // _loadMore() ask for page 4.
        m_page = cached->page;
        m_hasMore = cached->hasMore;
        showRecords(cached->records, false);
        if (!cached->summary.is_null())
            setSummary(cached->summary);
        if (!cached->kiosks.empty())
            setKiosks(cached->kiosks);
        setLoading(false, false);
        co_return;
    }

    m_page = 1;
    m_hasMore = true;
    m_loadFailed = false;
    showRecords(Json::array(), false);
    setLoading(true, false);

    const QPointer<ReportsScreenState> self(this);
    const KioskApi::QueryParams params = buildParams(1);
    QCoro::Task<std::optional<Json>> request = KioskApi::get(QStringLiteral("control-panel/reports"), params);
    const std::optional<Json> data = co_await std::move(request);
    // An outdated success still passes, because its page is valid for its own key and is stored
    // below before the generation is checked. An outdated failure has nothing to store and must
    // not put an error on the new list.
    if (!self || (!data && generation != m_generation))
        co_return;
    // A failure is no empty day: it is neither cached nor shown as "no data".
    if (!data) {
        m_loadFailed = true;
        m_hasMore = false;
        setLoading(false, m_loadingMore);
        co_return;
    }
    const ReportsReply reply = readReply(*data);
    // The values follow the field order of ReportsPage. Kiosks and records have the same type, so
    // swapping them would still compile.
    reports_cache::store(key, {startedAt, reply.hasMore, reply.kiosks, 1, reply.records, reply.summary});
    if (generation != m_generation)
        co_return;
    m_page = 1;
    m_hasMore = reply.hasMore;
    showRecords(reply.records, false);
    if (!reply.summary.is_null())
        setSummary(reply.summary);
    if (!reply.kiosks.empty())
        setKiosks(reply.kiosks);
    setLoading(false, m_loadingMore);
}

QCoro::Task<> ReportsScreenState::_loadMore()
{
    // Prevents a second request for the same page, and paging before the first page has arrived.
    if (m_loadingMore || !m_hasMore || m_loading)
        co_return;
    const int generation = m_generation;
    const QString key = cacheKey();
    setLoading(false, true);

    const QPointer<ReportsScreenState> self(this);
    const int nextPage = m_page + 1;
    const KioskApi::QueryParams params = buildParams(nextPage);
    QCoro::Task<std::optional<Json>> request = KioskApi::get(QStringLiteral("control-panel/reports"), params);
    const std::optional<Json> data = co_await std::move(request);
    // A page of a filter no longer shown neither reaches the list nor the cache of the new filter.
    if (!self || generation != m_generation)
        co_return;
    const ReportsReply reply = data ? readReply(*data) : ReportsReply{};
    m_page = nextPage;
    m_hasMore = reply.hasMore;
    showRecords(reply.records, true);
    if (!reply.summary.is_null())
        setSummary(reply.summary);
    // Stores the whole list so far, not just the new page, so it has to come after showRecords()
    // has appended to m_records. The minute of freshness starts again here.
    reports_cache::store(key, {Clock::now(), m_hasMore, m_kiosks, m_page, m_records, m_summary});
    setLoading(false, false);
}

// Filters that are not set are left out. Page 2 for kiosk 7 without dates gives limit, page=2 and
// kiosk_id=7.
KioskApi::QueryParams ReportsScreenState::buildParams(int page) const
{
    KioskApi::QueryParams params{{QStringLiteral("limit"), QString::number(pageSize)},
                                 {QStringLiteral("page"), QString::number(page)}};
    if (m_range.from)
        params.insert(QStringLiteral("from_date"), formatParam(*m_range.from));
    if (m_range.to)
        params.insert(QStringLiteral("to_date"), formatParam(*m_range.to));
    if (m_kioskId)
        params.insert(QStringLiteral("kiosk_id"), QString::number(*m_kioskId));
    return params;
}

QVariantMap ReportsScreenState::recordRow(const Json& record) const
{
    const QString symbol = KioskConfig::currencySymbol();
    QStringList shop;
    // Joining only the parts that have text avoids a stray " - " when the vendor or the branch is
    // missing.
    for (const char* key : {"vendor_name", "branch_name"}) {
        const QString part = shownText(record, key);
        if (!part.isEmpty())
            shop << part;
    }
    const Json* count = item_fields::valueAt(record, "total_orders");
    // Read as a double so that a count sent as 12.0 is accepted too; any fraction is cut off.
    const qint64 orders = count && count->is_number() ? qint64(count->get<double>()) : 0;
    // The plural depends on the count: "1 order", but "0 orders" and "2 orders".
    return {{"dateText", formatDisplay(shownText(record, "order_date"))},
            {"shopText", shop.join(QStringLiteral(" - "))},
            {"ordersText", QStringLiteral("%1 order%2").arg(orders).arg(orders == 1 ? "" : "s")},
            {"cashText", money::text(symbol, numberAt(record, "cash_amount"))},
            {"cardText", money::text(symbol, numberAt(record, "card_amount"))},
            {"totalText", money::text(symbol, numberAt(record, "total_amount"))}};
}

// m_records and m_recordRows change together and in the same order; if they drifted apart, print()
// would take the wrong record for a row. Appending leaves the present rows in place, while a new
// list resets them.
void ReportsScreenState::showRecords(const Json& records, bool append)
{
    QList<QVariantMap> rows;
    for (const Json& record : records)
        rows << recordRow(record);
    if (append) {
        for (const Json& record : records)
            m_records.push_back(record);
        m_recordRows.append(rows);
    } else {
        m_records = records;
        m_recordRows.reset(rows);
    }
    emit recordsChanged();
}

void ReportsScreenState::setSummary(const Json& summary)
{
    m_summary = summary;
    emit summaryChanged();
}

void ReportsScreenState::setKiosks(const Json& kiosks)
{
    m_kiosks = kiosks;
    emit kiosksChanged();
    // kioskLabel() looks the chosen name up in this list, so the filter texts have to be read
    // again when it arrives.
    emit filtersChanged();
}

// Both flags are set before the one signal, so a listener never sees one new and one old value.
void ReportsScreenState::setLoading(bool loading, bool loadingMore)
{
    m_loading = loading;
    m_loadingMore = loadingMore;
    emit loadingChanged();
}

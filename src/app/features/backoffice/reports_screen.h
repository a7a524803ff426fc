#pragma once

#include "core/backend/kiosk_api.h"
#include "core/base/json.h"
#include "features/backoffice/date_range.h"
#include "features/backoffice/row_list_model.h"
#include "shell/navigator.h"

#include <QColor>
#include <QDate>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

// The reports screen: the backend's sales totals per day, page by page, with the totals of the
// whole selection, filtered by a date range and one kiosk; each day prints as the daily report.
class ReportsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor accentColor MEMBER m_accentColor NOTIFY accentColorChanged)
    Q_PROPERTY(RowListModel* records READ records CONSTANT)
    Q_PROPERTY(bool hasRecords READ hasRecords NOTIFY recordsChanged)
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY summaryChanged)
    Q_PROPERTY(QString cashText READ cashText NOTIFY summaryChanged)
    Q_PROPERTY(QString cardText READ cardText NOTIFY summaryChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY summaryChanged)
    Q_PROPERTY(QVariantList kioskChoices READ kioskChoices NOTIFY kiosksChanged)
    Q_PROPERTY(QString kioskLabel READ kioskLabel NOTIFY filtersChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY loadingChanged)
    // The first page could not be had: the screen offers to try again rather than show no data.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadingChanged)
    // The chips' texts ("05 Mar 2024"); empty while unset.
    Q_PROPERTY(QString fromText READ fromText NOTIFY filtersChanged)
    Q_PROPERTY(QString toText READ toText NOTIFY filtersChanged)
    Q_PROPERTY(bool canPickTo READ canPickTo NOTIFY filtersChanged)
    Q_PROPERTY(bool kioskChosen READ kioskChosen NOTIFY filtersChanged)
    Q_PROPERTY(bool filtersSet READ filtersSet NOTIFY filtersChanged)

public:
    static constexpr int pageSize = 20;

    explicit ReportsScreenState(QObject* parent = nullptr);

    RowListModel* records() { return &m_recordRows; }
    bool hasRecords() const { return !m_records.empty(); }
    bool hasSummary() const { return !m_summary.is_null(); }
    QString cashText() const;
    QString cardText() const;
    QString totalText() const;
    QVariantList kioskChoices() const;
    QString kioskLabel() const;
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    bool loadFailed() const { return m_loadFailed; }
    QDate fromDate() const { return m_range.from.value_or(QDate()); }
    QDate toDate() const { return m_range.to.value_or(QDate()); }
    QString fromText() const;
    QString toText() const;
    bool canPickTo() const { return m_range.canPickTo(); }
    bool kioskChosen() const { return m_kioskId.has_value(); }
    bool filtersSet() const { return m_range.isSet() || m_kioskId; }

    int page() const { return m_page; }
    const Json& recordAt(int row) const { return m_records.at(std::size_t(row)); }
    std::optional<qint64> kioskId() const { return m_kioskId; }
    const Json& kiosks() const { return m_kiosks; }

    // The day of a report as the screen and the printed report show it: "07 May 2024"; a text that
    // is no ISO-8601 date stays as it is.
    static QString formatDisplay(const QString& text);
    // A filter date as the backend takes it: "2024-05-07"; empty for none.
    static QString formatParam(const QDate& date);
    QString cacheKey() const;

    // Opens the calendar for the From date (true) or the To date; the To date only once a From
    // date is set.
    Q_INVOKABLE void pickDate(bool from);
    QCoro::Task<> _pickDate(bool from);
    // The calendar's route: its first and last day and the day it opens on, as "yyyy-MM-dd".
    Navigator::Route datePickerRoute(bool from) const;

    // A picked From date clears a To date before it; each pick asks the backend again.
    Q_INVOKABLE void pickFromDate(const QDate& date);
    Q_INVOKABLE void pickToDate(const QDate& date);
    // -1 for all kiosks.
    Q_INVOKABLE void chooseKiosk(qint64 kioskId);
    Q_INVOKABLE void clearFilters();
    Q_INVOKABLE void retry();
    // Run when the list has scrolled to within 200 px of its end.
    Q_INVOKABLE void loadMore();
    // Prints the day's report of a card under the print progress dialog.
    Q_INVOKABLE void print(int row);

    QCoro::Task<> _load();
    QCoro::Task<> _loadMore();
    QCoro::Task<> _printRecord(Json record);

signals:
    void accentColorChanged();
    void recordsChanged();
    void summaryChanged();
    void kiosksChanged();
    void loadingChanged();
    void filtersChanged();

private:
    void reload();
    KioskApi::QueryParams buildParams(int page) const;
    QVariantMap recordRow(const Json& record) const;
    QString amountText(const char* key) const;
    void showRecords(const Json& records, bool append);
    void setSummary(const Json& summary);
    void setKiosks(const Json& kiosks);
    void setLoading(bool loading, bool loadingMore);

    QColor m_accentColor;
    RowListModel m_recordRows;
    Json m_records = Json::array();
    Json m_summary;
    Json m_kiosks = Json::array();
    int m_page = 1;
    bool m_hasMore = true;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_loadFailed = false;
    DateRange m_range;
    std::optional<qint64> m_kioskId;
    // Each filter change starts a new generation; a reply of an older one is kept off the screen.
    int m_generation = 0;
};

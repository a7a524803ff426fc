#pragma once

#include "features/backoffice/date_range.h"
#include "ordering/order_log_record.h"
#include "ui/text_editing_controller.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

// The staff list of the branch's orders ("Orders") or of the order logs ("Order Logs"), newest
// first, with From and To dates, the order-number search, the kiosk choice (orders only) and endless
// paging. Only the reply of the newest request is shown: a reload leaves every older request's reply
// unread. Read-only: a row opens its detail or prints it again.
class OrderLogsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool ordersMode READ ordersMode WRITE setOrdersMode NOTIFY ordersModeChanged)
    Q_PROPERTY(QColor accentColor MEMBER m_accentColor NOTIFY accentColorChanged)
    Q_PROPERTY(QString title READ title NOTIFY ordersModeChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY listStateChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY listStateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY listStateChanged)
    // The last reload failed: the list shows the error and a retry, never "No orders found".
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY listStateChanged)
    // The last next page failed: the rows stay, their end offers a retry.
    Q_PROPERTY(bool loadMoreFailed READ loadMoreFailed NOTIFY listStateChanged)
    Q_PROPERTY(QString fromDateText READ fromDateText NOTIFY filtersChanged)
    Q_PROPERTY(QString toDateText READ toDateText NOTIFY filtersChanged)
    Q_PROPERTY(bool canPickTo READ canPickTo NOTIFY filtersChanged)
    Q_PROPERTY(bool hasFilters READ hasFilters NOTIFY filtersChanged)
    Q_PROPERTY(QString orderNumber READ orderNumber NOTIFY filtersChanged)
    Q_PROPERTY(QString kioskId READ kioskId NOTIFY filtersChanged)
    Q_PROPERTY(QString kioskLabel READ kioskLabel NOTIFY filtersChanged)
    Q_PROPERTY(QVariantList kiosks READ kiosks NOTIFY kiosksChanged)
    Q_PROPERTY(bool showKiosks READ showKiosks NOTIFY kiosksChanged)
    Q_PROPERTY(TextEditingController* searchController READ searchController CONSTANT)
    Q_PROPERTY(bool showKeyboard READ showKeyboard NOTIFY showKeyboardChanged)

public:
    static constexpr int pageSize = 20;
    // A next page is asked for this close to the list's end.
    static constexpr qreal loadMoreDistance = 200;

    explicit OrderLogsScreenState(QObject* parent = nullptr);
    ~OrderLogsScreenState() override;

    bool ordersMode() const { return m_ordersMode; }
    void setOrdersMode(bool ordersMode);
    QString title() const;
    QVariantList rows() const;
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    bool loadFailed() const { return m_loadFailed; }
    bool loadMoreFailed() const { return m_loadMoreFailed; }
    QString fromDateText() const;
    QString toDateText() const;
    bool canPickTo() const { return m_dates.canPickTo(); }
    bool hasFilters() const;
    QString orderNumber() const { return m_orderNumber; }
    QString kioskId() const { return m_kioskId; }
    QString kioskLabel() const;
    QVariantList kiosks() const { return m_kiosks; }
    bool showKiosks() const { return m_ordersMode && !m_kiosks.isEmpty(); }
    TextEditingController* searchController() const { return m_searchController; }
    bool showKeyboard() const { return m_showKeyboard; }

    // Starts the screen once its mode is set: orders preset the last day and fetch the kiosks first.
    Q_INVOKABLE void start();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void retryMore();
    // Every scroll change: near the end, or while the rows do not fill the view, the next page.
    Q_INVOKABLE void onScroll(qreal offset, qreal maxExtent);
    Q_INVOKABLE void clearFilters();
    Q_INVOKABLE void pickFrom();
    Q_INVOKABLE void pickTo();
    Q_INVOKABLE void openKeyboard();
    Q_INVOKABLE void hideKeyboard();
    Q_INVOKABLE void applySearch();
    Q_INVOKABLE void clearSearch();
    // An id of `kiosks`, or empty for every kiosk.
    Q_INVOKABLE void chooseKiosk(const QString& kioskId);
    Q_INVOKABLE void viewOrder(int index);
    // Prints the record again under the print progress dialog.
    Q_INVOKABLE void printOrder(int index);

    // The date choices without the picker: what a picked day does to the bounds.
    void applyFrom(const QDate& day);
    void applyTo(const QDate& day);

signals:
    void ordersModeChanged();
    void accentColorChanged();
    void rowsChanged();
    void listStateChanged();
    void filtersChanged();
    void kiosksChanged();
    void showKeyboardChanged();

private:
    QString listPath() const;
    // The query of a list request for a page.
    QMap<QString, QString> buildParams(int page) const;
    QCoro::Task<> load();
    QCoro::Task<> loadMore();
    QCoro::Task<> loadKiosks();
    QCoro::Task<> startLoading();
    QCoro::Task<> pickDate(bool fromBound);
    QCoro::Task<> reprint(OrderLogRecord record);
    void setShowKeyboard(bool shown);
    void setRecords(QList<OrderLogRecord> records);

    bool m_ordersMode = false;
    QColor m_accentColor;
    QList<OrderLogRecord> m_orders;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    bool m_loadFailed = false;
    bool m_loadMoreFailed = false;
    int m_page = 1;
    // Counts reloads; a reply of an older one is dropped.
    quint64 m_generation = 0;
    DateRange m_dates;
    QString m_orderNumber;
    QPointer<TextEditingController> m_searchController;
    bool m_showKeyboard = false;
    QVariantList m_kiosks;
    QString m_kioskId;
};

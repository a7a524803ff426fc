#pragma once

#include "fake_http_reply.h"
#include "fake_http_request.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

class FakeBackend;

// The back office's order lists as the backend serves them: "control-panel/orders" (the orders the
// backend took, and any a test adds, of every kiosk of the branch), "control-panel/order-logs" (the
// logs the kiosk wrote) and "control-panel/branch-kiosks". Both lists page newest first and filter
// by "from_date" and "to_date" (the branch's calendar days), "order_number" and, for the orders,
// "kiosk_id" or, without "all_kiosks", the calling kiosk alone.
class FakeBackOfficeOrders : public QObject
{
    Q_OBJECT

public:
    explicit FakeBackOfficeOrders(FakeBackend& backend);

    // An order of the branch as the list returns it, e.g. one taken by another kiosk; it stands
    // before the orders already there (newest first). Without "id" it gets the next one.
    void addOrder(nlohmann::ordered_json record);
    // The orders and the times of the order logs, for a backend that keeps its state across runs.
    nlohmann::ordered_json savedState() const;
    void restoreState(const nlohmann::ordered_json& state);
    // The branch's kiosks as "control-panel/branch-kiosks" lists them ({"id", "name"} each).
    void setKiosks(nlohmann::ordered_json kiosks);
    nlohmann::ordered_json kiosks() const;
    // A page holds at most this many records, whatever "limit" asks for (100 unless set).
    void capPageSize(int most);
    // The order-logs list shows no order number on a log, as a backend that never writes it there.
    void leaveOrderNumbersOffLogs(bool leaveOff);

private:
    struct PlacedOrder
    {
        nlohmann::ordered_json record;
        int orderLogId = 0;  // 0: placed without an order log, or added by a test
    };

    FakeHttpReply orders(const FakeHttpRequest& request) const;
    FakeHttpReply orderLogs(const FakeHttpRequest& request) const;
    FakeHttpReply branchKiosks(const FakeHttpRequest& request) const;
    void recordPlacedOrder(const QString& orderNumber);
    nlohmann::ordered_json listed(const PlacedOrder& order) const;
    bool authorised(const FakeHttpRequest& request) const;

    FakeBackend& m_backend;
    QList<PlacedOrder> m_orders;  // oldest first
    QHash<int, QString> m_logTimes;          // when each order log was created, by id
    nlohmann::ordered_json m_kiosks;
    int m_pageCap = 100;
    bool m_numbersOffLogs = false;
};

#pragma once

#include "demo_store.h"
#include "fake_http_reply.h"
#include "fake_http_request.h"

#include <QDate>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>

class FakeHttpServer;

// The back office's figures and item writes: the day reports and daily summary counted from the
// orders the backend took (the kiosk's own, all of today, and any a test adds for other days and
// kiosks), the branch's items with their availability switch and kiosk prices. The items are the
// demo shop's products themselves, so the customer's menu shows what staff change here.
class FakeBackOffice
{
public:
    using Authorised = std::function<bool(const FakeHttpRequest&)>;

    // The store and the placed orders, with the day each was placed, stay the backend's; this
    // family reads and changes them.
    FakeBackOffice(FakeHttpServer& server, DemoStore& store, const nlohmann::ordered_json& config,
                   const QList<nlohmann::ordered_json>& placedOrders, const QList<QDate>& placedDays,
                   Authorised authorised);

    // What staff changed on the items (availability, kiosk prices), by item id, for a backend that
    // keeps its state across runs; restoreState applies it to the store's items again.
    nlohmann::ordered_json savedState() const;
    void restoreState(const nlohmann::ordered_json& state);

    // A sold order of another day or kiosk; "cod" and "cash" count as cash, anything else as card.
    void addOrder(const QDate& day, int kioskId, const QString& kioskName, double total, const QString& paymentMethod);

private:
    struct Sale
    {
        QDate day;
        int kioskId = 0;
        QString kioskName;
        double total = 0;
        bool cash = false;
    };

    QList<Sale> sales() const;
    nlohmann::ordered_json kiosks() const;
    nlohmann::ordered_json shopFields() const;

    FakeHttpReply reports(const FakeHttpRequest& request) const;
    FakeHttpReply dailySummary(const FakeHttpRequest& request) const;
    FakeHttpReply items(const FakeHttpRequest& request) const;
    FakeHttpReply toggleItem(const FakeHttpRequest& request);
    FakeHttpReply updatePrice(const FakeHttpRequest& request);

    nlohmann::ordered_json* product(const nlohmann::ordered_json& id);

    DemoStore& m_store;
    const nlohmann::ordered_json& m_config;
    const QList<nlohmann::ordered_json>& m_placedOrders;
    const QList<QDate>& m_placedDays;
    Authorised m_authorised;
    QList<Sale> m_otherSales;
    nlohmann::ordered_json m_itemEdits = nlohmann::ordered_json::object();
};

// How the customer's menu reads what staff set: an item switched off is not sold, and a kiosk price
// set for the order type replaces the item's own price.
namespace fake_items {

bool onSale(const nlohmann::ordered_json& product);
// The product as the menu serves it for an order type (1 takeaway, 2 dine in, 3 delivery).
nlohmann::ordered_json servedForMenu(const nlohmann::ordered_json& product, int orderType);

}  // namespace fake_items

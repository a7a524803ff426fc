#pragma once

#include "demo_store.h"
#include "fake_back_office.h"
#include "fake_back_office_orders.h"
#include "fake_http_server.h"
#include "hostile_replies.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QSet>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

// The merchant's kiosk backend as the kiosk sees it: the JSON API under "/kiosk/api/web/v1/" with
// its envelope and bearer tokens, the enrolment by activation code, the configuration, auto-login,
// the menu pages of the demo shop and its pictures under "/kiosk/storage/", the order logs (also as
// the staff screens list them) and the orders. Tests script its state and read the journal of what the kiosk sent; the demo runs it as
// the program fake-backend.
class FakeAppUpdate;

class FakeBackend : public QObject
{
    Q_OBJECT

public:
    explicit FakeBackend(DemoStore store, QObject* parent = nullptr);

    bool listen(quint16 port = 0, const QSslConfiguration& tls = {});
    FakeHttpServer& server();
    // The origin to give the kiosk as KIOSK_BACKEND_URL.
    QUrl origin() const;
    // The path the kiosk calls for an endpoint such as "kiosk/config".
    static QString apiPath(const QString& endpoint);

    const DemoStore& store() const;
    // The app updates it offers (fake_app_update.h).
    FakeAppUpdate& appUpdate();
    // The back office's reports and item writes; tests add orders of other days and kiosks there.
    FakeBackOffice& backOffice();

    // Enrols a device as a successful activation does, without a request; gives its token.
    QString activate(const QString& deviceId);
    // Every token issued so far is refused from now on (401); an auto-login gets a new one.
    void expireTokens();
    // An inactive kiosk is refused with 403 and "errors"."kiosk_inactive" true.
    void setKioskActive(bool active);
    // A closed branch reports "is_open" false and every opening-hours entry switched off.
    void setStoreOpen(bool open);
    // From now on a share of the replies comes changed as a hostile backend would send them
    // (HostileReplies), chosen by the seed; none makes the backend honest again.
    void setHostile(std::optional<quint32> seed);
    // What the hostile mode has changed so far, by family.
    QString hostileSummary() const;
    // Whether the token is one the backend issued and still accepts.
    bool acceptsToken(const QString& token) const;
    // Changes the configuration object ("kiosk", "branch", "vendor") that later replies carry.
    void editConfig(const std::function<void(nlohmann::ordered_json&)>& edit);
    nlohmann::ordered_json config() const;

    // The next `times` calls of an endpoint fail with the envelope of this status and message.
    void failNext(const QString& endpoint, int status, const QString& message, int times = 1);
    // The availability check reports the product as unavailable until it is made available again.
    void setProductAvailable(int productId, bool available);
    // What the kiosk sent to an endpoint, oldest first.
    QList<FakeHttpRequest> requestsTo(const QString& endpoint) const;
    // The kiosk's error reports of one type ("printer_error", "no_response", ...), oldest first.
    QList<nlohmann::ordered_json> errorReports(const QString& type) const;

    // How the backend starts Teya's device login for a kiosk: the authorisation data for the client,
    // or none when Teya refuses it. Without one, the backend answers that Teya cannot be reached.
    using TeyaDeviceAuth =
        std::function<std::optional<nlohmann::ordered_json>(const QString& clientId, const QString& clientSecret)>;
    void setTeyaDeviceAuth(TeyaDeviceAuth start);

    // Order numbers are text counting up from here, 1001 unless a test sets another start.
    void setOrderNumberStart(int first);
    // Accepted orders are answered without "order_number", as a backend that failed to number them.
    void omitOrderNumber(bool omit);
    // Accepted orders carry "order_number" as a JSON number instead of text.
    void orderNumberAsNumber(bool asNumber);
    // What a backend keeps in its database across restarts, as one JSON object: the enrolled
    // devices and their tokens, whether the kiosk is active, the guests, the order logs, the orders
    // with the next order number, and what staff changed on the items. Not the configuration: that
    // is the shop's, with what the program was started with. restoreState takes such an object
    // back; it throws std::exception on one of another shape.
    nlohmann::ordered_json savedState() const;
    void restoreState(const nlohmann::ordered_json& state);

    // The bodies of the accepted orders, oldest first.
    QList<nlohmann::ordered_json> placedOrders() const;
    // {"created": the creation body, "events": [the update bodies, oldest first], "order_number" once
    // an order was placed under it}; null for an id never given out.
    nlohmann::ordered_json orderLog(int id) const;
    int orderLogCount() const;
    // The back office's order lists and the branch's kiosks.
    FakeBackOfficeOrders& backOfficeOrders() { return *m_backOfficeOrders; }

signals:
    // An order was accepted; the number is empty when the answer leaves it out.
    void orderPlaced(const QString& orderNumber, int itemCount, double total);

private:
    FakeHttpReply activateKiosk(const FakeHttpRequest& request);
    FakeHttpReply kioskConfig(const FakeHttpRequest& request) const;
    FakeHttpReply autoLogin(const FakeHttpRequest& request);
    FakeHttpReply categoryItems(const FakeHttpRequest& request) const;
    FakeHttpReply updateVersion(const FakeHttpRequest& request) const;
    FakeHttpReply checkAvailability(const FakeHttpRequest& request) const;
    FakeHttpReply verifyCoupon(const FakeHttpRequest& request) const;
    FakeHttpReply reportError(const FakeHttpRequest& request) const;
    FakeHttpReply updatePaymentStatus(const FakeHttpRequest& request) const;
    FakeHttpReply registerGuest(const FakeHttpRequest& request);
    FakeHttpReply controlPanelAuth(const FakeHttpRequest& request) const;
    FakeHttpReply createOrderLog(const FakeHttpRequest& request);
    FakeHttpReply updateOrderLog(const FakeHttpRequest& request);
    FakeHttpReply placeOrder(const FakeHttpRequest& request);
    FakeHttpReply teyaDeviceAuth(const FakeHttpRequest& request) const;
    FakeHttpReply picture(const FakeHttpRequest& request) const;
    FakeHttpReply search(const FakeHttpRequest& request) const;

    bool hasValidToken(const FakeHttpRequest& request) const;
    QString issueToken(const QString& deviceId);
    nlohmann::ordered_json configData(const QString& token) const;

    FakeHttpServer m_server;
    std::shared_ptr<HostileReplies> m_hostile;
    DemoStore m_store;
    nlohmann::ordered_json m_config;
    QHash<QString, QString> m_deviceOfToken;
    QSet<QString> m_enrolledDevices;
    bool m_kioskActive = true;
    int m_guestCount = 0;
    QSet<int> m_unavailableProducts;
    QList<nlohmann::ordered_json> m_orderLogs;  // the log with id n at n - 1
    QList<nlohmann::ordered_json> m_placedOrders;
    QList<QDate> m_placedDays;  // the day each order was placed, at the same index
    int m_nextOrderNumber = 1001;
    bool m_omitOrderNumber = false;
    bool m_orderNumberAsNumber = false;
    TeyaDeviceAuth m_teyaDeviceAuth;
    std::shared_ptr<FakeAppUpdate> m_appUpdate;
    std::unique_ptr<FakeBackOffice> m_backOffice;
    FakeBackOfficeOrders* m_backOfficeOrders = nullptr;  // a child
};

/*
 * Starts a fake card provider, points the kiosk at it through environment variables, and builds
 * the matching backend configuration and kiosk session. Call listen() first: it fills one of three
 * pointers, and the later methods choose their branch by which pointer is set. enrolledSession()
 * then edits the backend's configuration, enrols the device and adds the provider's own entries to
 * the session. After the kiosk has run, charges() asks the same fake how many payments it took.
 * The fakes live as long as this object, so it has to outlast the kiosk's use of them.
 */
#pragma once

#include "support/e2e_backend.h"
#include "fake_dojo.h"
#include "fake_teya.h"
#include "fake_tls.h"
#include "fake_worldpay.h"

#include <QDateTime>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>

// One card provider's fake for an end-to-end case, with the kiosk pointed at it, and the session
// and configuration a kiosk has once staff set it up there.
struct CardProvider
{
    using Json = nlohmann::ordered_json;

    static inline const QString kDojoKey = QStringLiteral("sk_sandbox_e2e");
    static inline const QString kTeyaClient = QStringLiteral("kiosk-client");
    static inline const QString kTeyaSecret = QStringLiteral("secret");
    static inline const QString kTeyaStore = QStringLiteral("store-1");
    static inline const QString kTeyaTerminal = QStringLiteral("T-100");

    std::unique_ptr<FakeDojo> dojo;
    std::unique_ptr<FakeTeya> teya;
    std::unique_ptr<FakeWorldpay> worldpay;

    // "dojo", "teya" or "worldpay".
    bool listen(const QString& name)
    {
        // Set for each provider, before any branch: the Dojo and Teya fakes listen with a
        // certificate signed by this authority.
        qputenv("KIOSK_EXTRA_CA", FakeTls::authorityPath().toUtf8());
        if (name == QLatin1String("dojo")) {
            dojo = std::make_unique<FakeDojo>();
            dojo->setAccount({kDojoKey, {}, {}});
            if (!dojo->listen(0, FakeTls::signedByAuthority()))
                return false;
            // The address is read from the fake only once it listens, so the variable is left
            // untouched when listen() fails.
            qputenv("KIOSK_DOJO_URL", dojo->origin().toString().toUtf8());
            return true;
        }
        if (name == QLatin1String("teya")) {
            teya = std::make_unique<FakeTeya>();
            teya->identity().addClient(kTeyaClient, kTeyaSecret);
            teya->posLink().addStore({{"id", kTeyaStore.toStdString()}, {"name", "High Street"}});
            teya->posLink().addTerminal(kTeyaStore, {{"terminal_id", kTeyaTerminal.toStdString()}, {"name", "Till 1"}});
            if (!teya->listen(FakeTls::signedByAuthority()))
                return false;
            // Teya has two addresses, one for signing in and one for the payment API, and the
            // kiosk is told each separately.
            qputenv("KIOSK_TEYA_AUTH_URL", teya->identityOrigin().toString().toUtf8());
            qputenv("KIOSK_TEYA_API_URL", teya->apiOrigin().toString().toUtf8());
            return true;
        }
        // Reached by any name that matched neither branch above.
        worldpay = std::make_unique<FakeWorldpay>();
        worldpay->setTimeline(FakeWorldpay::Exchange::sale, FakeWorldpayTimelines::approvedSale());
        if (!worldpay->listen())
            return false;
        qputenv("KIOSK_WORLDPAY_URL", worldpay->url().toString().toUtf8());
        return true;
    }

    // The backend offers this provider's card payments, and the kiosk's session is enrolled and set
    // up for them as staff leave it.
    Json enrolledSession(E2eBackend& backend, const QString& name, const QString& deviceId) const
    {
        // The configuration is edited before the enrolment because the session carries a copy of
        // it. In the other order the session would lack this payment method and its credentials.
        backend->editConfig([&](Json& config) { configure(name, config); });
        Json session = backend.enrolledSession(deviceId);
        setUp(session);
        return session;
    }

private:
    void configure(const QString& name, Json& config) const
    {
        Json& kiosk = config["kiosk"];
        // The inner braces around the name make a list of one, such as ["dojo"]. The entry is
        // added to the methods the shop already offers.
        kiosk["payment_methods"].push_back({{"id", 2}, {"name", "ONLINE"}, {"methods", {name.toStdString()}}});
        if (dojo)
            kiosk["dojo_api_key"] = kDojoKey.toStdString();
        // update() merges these keys into the integration block and leaves its other entries in
        // place.
        if (teya)
            kiosk["integration"].update({{"teya_client_id", kTeyaClient.toStdString()}, {"teya_client_secret", kTeyaSecret.toStdString()}});
        if (worldpay)
            kiosk["integration"].update(
                {{"worldpay_paypoint_ref", "INST-001"}, {"worldpay_pos_id", "POS-1"}, {"worldpay_pos_reference", "Kiosk"}});
    }

    void setUp(Json& session) const
    {
        if (dojo)
            session["dojo_terminal"] = {{"terminalId", "TRM-001"}, {"name", "Front counter"}};
        if (teya) {
            // The tokens come from the running fake, not from constants, so the session holds a
            // login which that fake issued itself.
            const Json login = teya->identity().approvedDeviceLogin(kTeyaClient);
            session["teya_active"] = true;
            // The expiry is in milliseconds, an hour ahead: 3600 * 1000 = 3,600,000. The Worldpay
            // licence below counts in seconds instead, a day ahead: 24 * 3600 = 86,400. Both use
            // the machine's real clock, not kiosk time.
            session["teya_auth"] = {{"access_token", login["access_token"]},
                                    {"refresh_token", login["refresh_token"]},
                                    {"expires_at", QDateTime::currentMSecsSinceEpoch() + 3600 * 1000},
                                    {"token_type", "device"}};
            session["teya_terminal"] = {{"terminal_id", kTeyaTerminal.toStdString()}, {"store_id", kTeyaStore.toStdString()}};
        }
        if (worldpay) {
            session["worldpay_active"] = true;
            session["worldpay_license_key"] =
                FakeWorldpay::makeLicenseKey(QDateTime::currentSecsSinceEpoch() + 24 * 3600).toStdString();
        }
    }

public:
    // Needs an earlier listen(): the last line uses worldpay without a check, relying on one of
    // the three fakes having been created.
    int charges() const
    {
        if (dojo)
            return dojo->capturedSessionCount();
        if (teya)
            return teya->posLink().successfulRequestCount();
        return worldpay->capturedSaleCount();
    }
};

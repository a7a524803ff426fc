#pragma once

#include "enrolled_kiosk.h"
#include "payments/teya/teya_service.h"
#include "core/backend/http_client_factory.h"

#include "fake_teya.h"
#include "fake_tls.h"

#include <QStringList>
#include <QtGlobal>

#include <memory>

// An enrolled kiosk pointed at a fake Teya over TLS with the test authority, its backend starting
// Teya's device login. Teya knows one client with a secret full of characters a form must escape,
// one store whose id a path must escape, and a terminal there.
struct TeyaTestKiosk {
    static inline const QString kClientId = QStringLiteral("kiosk-client");
    static inline const QString kClientSecret = QStringLiteral("p+ss&word= 100%");
    static inline const QString kStoreId = QStringLiteral("store/1 a+b");
    static inline const QString kTerminalId = QStringLiteral("T-100");

    EnrolledKiosk kiosk;
    std::unique_ptr<FakeTeya> teya;

    void initTestCase()
    {
        kiosk.loadStore();
        qputenv("KIOSK_EXTRA_CA", FakeTls::authorityPath().toUtf8());
        MyHttpOverrides::install();
    }

    bool setUp()
    {
        if (!kiosk.setUp())
            return false;
        teya = std::make_unique<FakeTeya>();
        teya->identity().addClient(kClientId, kClientSecret);
        teya->posLink().addStore({{"id", kStoreId.toStdString()}, {"name", "High Street"}});
        teya->posLink().addTerminal(kStoreId, {{"terminal_id", kTerminalId.toStdString()}, {"name", "Till 1"}});
        if (!teya->listen(FakeTls::signedByAuthority()))
            return false;
        qputenv("KIOSK_TEYA_AUTH_URL", teya->identityOrigin().toString().toUtf8());
        qputenv("KIOSK_TEYA_API_URL", teya->apiOrigin().toString().toUtf8());
        kiosk.backend->setTeyaDeviceAuth([this](const QString& id, const QString& secret) {
            return teya->identity().startDeviceAuthorization(id, secret);
        });
        return true;
    }

    void tearDown()
    {
        kiosk.endSession();
        teya.reset();
    }

    // Tokens of a device login the merchant approved: "access_token", "refresh_token", "expires_in".
    Json deviceLogin()
    {
        const std::optional<Json> device = teya->identity().startDeviceAuthorization(kClientId, kClientSecret);
        teya->identity().approveDevice(QString::fromStdString((*device)["user_code"].get<std::string>()));
        const QString deviceCode = QString::fromStdString((*device)["device_code"].get<std::string>());
        return awaitTask(TeyaService::pollDeviceToken(kClientId, kClientSecret, deviceCode)).token.value();
    }

    QString accessToken() { return awaitTask(TeyaService::getAccessToken(kClientId, kClientSecret)); }
};

// The text a call fails with; empty when it succeeds.
template <typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

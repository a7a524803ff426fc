#pragma once

#include "fake_http_server.h"
#include "fake_teya_identity.h"
#include "fake_teya_poslink.h"

#include <QUrl>

// Teya on loopback: the identity host and the POSLink API host, each its own server as in
// production, so the kiosk's two Teya addresses are really used. Tests script both through
// identity() and posLink(), make either server misbehave through its FakeHttpServer, and read what
// each received from its journal.
class FakeTeya
{
public:
    FakeTeya();

    // Both servers on free ports of 127.0.0.1; a configuration with a certificate serves HTTPS.
    bool listen(const QSslConfiguration& tls = {});
    // KIOSK_TEYA_AUTH_URL and KIOSK_TEYA_API_URL.
    QUrl identityOrigin() const;
    QUrl apiOrigin() const;

    FakeHttpServer& identityServer();
    FakeHttpServer& apiServer();
    FakeTeyaIdentity& identity();
    FakeTeyaPosLink& posLink();

private:
    FakeHttpServer m_identityServer;
    FakeHttpServer m_apiServer;
    FakeTeyaIdentity m_identity;
    FakeTeyaPosLink m_posLink;
};

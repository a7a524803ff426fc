#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

// Certificates made at build time for TLS on loopback: a test authority with a server certificate
// it signed (for 127.0.0.1 and localhost), and a self-signed server certificate that a kiosk must
// refuse. Test material only, made fresh in each build folder; no production key is involved.
namespace FakeTls {

// PEM file of the test authority, for KIOSK_EXTRA_CA.
QString authorityPath();
QSslCertificate authority();

// Server configurations for FakeHttpServer::listen.
QSslConfiguration signedByAuthority();
QSslConfiguration selfSigned();

}  // namespace FakeTls

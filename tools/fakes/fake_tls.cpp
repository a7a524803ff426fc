/*
 * Builds TLS server configurations from PEM files in the folder that KIOSK_FAKE_CERT_DIR names at
 * compile time. The public functions pick the file names, and the helpers read the files again on
 * each call.
 */
#include "fake_tls.h"

#include <QFile>
#include <QSslKey>

namespace {

QString certificateFile(const char* name)
{
    return QStringLiteral(KIOSK_FAKE_CERT_DIR "/") + QLatin1String(name);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // qFatal ends the process, so callers never get an empty result for a file that cannot be
    // opened.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("[FakeTls] cannot read %s: run the build first, it makes the test certificates", qPrintable(path));
    return file.readAll();
}

QSslConfiguration serverConfiguration(const char* certificateName, const char* keyName)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(readFile(certificateFile(certificateName)), QSsl::Pem));
    // The key is read as an elliptic curve key; an RSA key file would give a null key.
    configuration.setPrivateKey(QSslKey(readFile(certificateFile(keyName)), QSsl::Ec, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

}  // namespace

namespace FakeTls {

QString authorityPath()
{
    return certificateFile("test_ca.pem");
}

QSslCertificate authority()
{
    return QSslCertificate(readFile(authorityPath()), QSsl::Pem);
}

QSslConfiguration signedByAuthority()
{
    return serverConfiguration("server.pem", "server.key");
}

QSslConfiguration selfSigned()
{
    return serverConfiguration("self_signed.pem", "self_signed.key");
}

}  // namespace FakeTls

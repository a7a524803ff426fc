#include "core/backend/http_client_factory.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QSslConfiguration>

void MyHttpOverrides::install()
{
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    const QString extraCa = qEnvironmentVariable("KIOSK_EXTRA_CA");
    if (!extraCa.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(extraCa, QSsl::Pem);
        if (extra.isEmpty())
            qWarning().noquote() << "[Http] KIOSK_EXTRA_CA holds no certificate:" << extraCa;
        authorities += extra;
    }
    trust.setCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(trust);
}

QNetworkAccessManager* MyHttpOverrides::createHttpClient(QObject* parent)
{
    return new QNetworkAccessManager(parent);
}

QNetworkAccessManager* MyHttpOverrides::client()
{
    static QNetworkAccessManager* shared = [] {
        install();
        return createHttpClient();
    }();
    return shared;
}

QNetworkAccessManager* MyHttpOverrides::create(QObject* parent)
{
    return createHttpClient(parent);
}

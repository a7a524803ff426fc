/*
 * Sets up the process's default TLS trust and hands out network clients that rely on it.
 * preloadAuthorities() starts the slow read on a worker, untilAuthoritiesRead() lets a coroutine
 * wait for it, and install() takes the result and makes it the default. Creating the first client
 * runs install() if nothing has yet.
 */
#include "core/backend/http_client_factory.h"

#include "core/base/in_thread_pool.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <qcoro/qcorofuture.h>

namespace {

// Reading the system's authorities loads the TLS libraries and parses every certificate of the
// store: tens of milliseconds that the splash's first frame need not wait for.
QFuture<QList<QSslCertificate>> systemAuthorities;
bool installed = false;

}  // namespace

void MyHttpOverrides::preloadAuthorities()
{
    systemAuthorities = inThreadPool<QList<QSslCertificate>>([] { return QSslConfiguration::systemCaCertificates(); });
}

QCoro::Task<> MyHttpOverrides::untilAuthoritiesRead()
{
    if (!systemAuthorities.isValid() || systemAuthorities.isFinished())
        co_return;
    // A copy of the handle shares the same result and stays valid if the global is assigned again
    // during the wait.
    QFuture<QList<QSslCertificate>> reading = systemAuthorities;
    co_await reading;
}

void MyHttpOverrides::install()
{
    // result() blocks the calling thread until the read ends, which is why httpExchange() awaits
    // untilAuthoritiesRead() before it asks for a client.
    QList<QSslCertificate> authorities = systemAuthorities.isValid() ? systemAuthorities.result()
                                                                     : QSslConfiguration::systemCaCertificates();
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    const QString extraCa = qEnvironmentVariable("KIOSK_EXTRA_CA");
    if (!extraCa.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(extraCa, QSsl::Pem);
        if (extra.isEmpty())
            qWarning().noquote() << "[Http] KIOSK_EXTRA_CA holds no certificate:" << extraCa;
        // Added to the system's list, not put in its place; a file without certificates adds
        // nothing.
        authorities += extra;
    }
    trust.setCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(trust);
    installed = true;
}

QNetworkAccessManager* MyHttpOverrides::createHttpClient(QObject* parent)
{
    if (!installed)
        install();
    return new QNetworkAccessManager(parent);
}

QNetworkAccessManager* MyHttpOverrides::client()
{
    // Created on the first call, without a parent, and kept until the process ends.
    static QNetworkAccessManager* shared = createHttpClient();
    return shared;
}

QNetworkAccessManager* MyHttpOverrides::pictureClient()
{
    static QNetworkAccessManager* pictures = createHttpClient();
    return pictures;
}

QNetworkAccessManager* MyHttpOverrides::create(QObject* parent)
{
    return createHttpClient(parent);
}

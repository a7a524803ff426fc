#pragma once

#include <QQmlNetworkAccessManagerFactory>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

// The process-wide HTTP client factory. Every HTTP and WebSocket connection of the kiosk is made
// with the standard validation of server certificates against the system's authorities, plus a
// test authority when the setting KIOSK_EXTRA_CA names a PEM file; checks are never turned off.
// The QML engine gets its clients from here too.
class MyHttpOverrides : public QQmlNetworkAccessManagerFactory
{
public:
    // Starts reading the system's authorities on a worker thread; install() takes them from there.
    static void preloadAuthorities();
    // Completes once that reading is done (at once when none was started), so the first request
    // of the process waits for it without holding up the UI thread.
    static QCoro::Task<> untilAuthoritiesRead();
    // Puts the trusted set in place for every connection made from now on.
    static void install();
    // A new client; the first one installs the trusted set, when nothing did yet.
    static QNetworkAccessManager* createHttpClient(QObject* parent = nullptr);
    // The UI thread's shared client.
    static QNetworkAccessManager* client();
    // The UI thread's client for pictures. A client opens at most six connections to one host, and
    // the pictures come from the backend's host: slow or stalled pictures on the shared client held
    // the configuration poll, and every call queued behind them, until their own limit.
    static QNetworkAccessManager* pictureClient();

    QNetworkAccessManager* create(QObject* parent) override;
};

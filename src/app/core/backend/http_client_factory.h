#pragma once

#include <QQmlNetworkAccessManagerFactory>

class QNetworkAccessManager;

// The process-wide HTTP client factory. Every HTTP and WebSocket connection of the kiosk is made
// with the standard validation of server certificates against the system's authorities, plus a
// test authority when the setting KIOSK_EXTRA_CA names a PEM file; checks are never turned off.
// The QML engine gets its clients from here too.
class MyHttpOverrides : public QQmlNetworkAccessManagerFactory
{
public:
    // Puts the trusted set in place for every connection made from now on.
    static void install();
    static QNetworkAccessManager* createHttpClient(QObject* parent = nullptr);
    // The UI thread's shared client; installs the trusted set when it is first made.
    static QNetworkAccessManager* client();

    QNetworkAccessManager* create(QObject* parent) override;
};

#pragma once

#include "fake_http_reply.h"
#include "fake_http_request.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

class FakeBackend;

// The backend's app updates: "control-panel/check-updates" for a kiosk with a valid token, and the
// package downloads under "/kiosk/updates/". Until a version is published it offers no update.
// Test packages are signed with the test key (tools/sign-package/test_update_key.txt).
class FakeAppUpdate
{
public:
    explicit FakeAppUpdate(FakeBackend& backend);

    // Offers the version with this package to download.
    void publish(const QString& version, const QByteArray& package);
    // Offers the version without a download address.
    void announce(const QString& version);
    // Offers no update.
    void withdraw();
    // Where the published package is served.
    QUrl packageUrl() const;

    // The folder packed and signed with the test key for the version, as sign-package makes it.
    static QByteArray signedPackage(const QString& folder, const QString& version);

private:
    FakeHttpReply checkUpdates(const FakeHttpRequest& request) const;
    FakeHttpReply package(const FakeHttpRequest& request) const;

    FakeBackend& m_backend;
    QString m_version;
    QByteArray m_package;
    bool m_offersDownload = false;
};

#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <utility>

struct LoopbackReply
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;  // 0: no HTTP answer at all
    QByteArray contentType;
    QByteArray body;

    // Discarded when the body is not JSON.
    nlohmann::ordered_json json() const;
};

// QCOMPARE cannot take JSON values (they convert to too many types); this compares their text.
#define QCOMPARE_JSON(actual, expected) \
    QCOMPARE(QString::fromStdString((actual).dump()), QString::fromStdString(nlohmann::ordered_json(expected).dump()))

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// Talks to a fake the way the kiosk does: QNetworkAccessManager over loopback.
class LoopbackClient
{
public:
    explicit LoopbackClient(QUrl origin, QSslConfiguration tls = QSslConfiguration::defaultConfiguration());

    // target: a path with an already encoded query, such as "/a?x=1%2B1".
    QNetworkReply* start(const QByteArray& method, const QString& target, const QByteArray& body = {},
                         const Headers& headers = {});
    LoopbackReply send(const QByteArray& method, const QString& target, const QByteArray& body = {},
                       const Headers& headers = {});
    static LoopbackReply finish(QNetworkReply* reply);

private:
    QNetworkAccessManager m_manager;
    QUrl m_origin;
    QSslConfiguration m_tls;
};

// One raw request on a fresh connection, for what QNetworkAccessManager would tidy up first.
QByteArray rawExchange(quint16 port, const QByteArray& request);

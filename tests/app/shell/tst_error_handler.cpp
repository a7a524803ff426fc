#include "shell/error_handler.h"
#include "core/base/transport_error.h"

#include <QTest>

#include <stdexcept>

namespace {

const QString kOffline = QStringLiteral(
    "No Internet Connection\n\nThe kiosk is currently offline. Please inform a member of staff at the counter.");

}  // namespace

class TestErrorHandler : public QObject
{
    Q_OBJECT

private slots:
    void textsAreClassified_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("network");
        QTest::addColumn<QString>("friendly");
        QTest::newRow("socket exception in any case") << "SOCKETexception: Broken pipe" << true << kOffline;
        QTest::newRow("handshake exception in any case") << "HandShakeException: bad certificate" << true << kOffline;
        QTest::newRow("failed host lookup") << "ClientException: Failed host lookup: 'api'" << true << kOffline;
        QTest::newRow("time-out") << "TimeoutException after 0:01:00" << true << kOffline;
        QTest::newRow("connection reset") << "Connection reset by peer" << true << kOffline;
        QTest::newRow("unreachable network") << "Network is unreachable" << true << kOffline;
        QTest::newRow("no_internet marker") << "NO_INTERNET" << true << kOffline;
        QTest::newRow("coupon message") << "Exception: Coupon has expired" << false << "Coupon has expired";
        QTest::newRow("only the first Exception: goes") << "  Exception: Exception: twice " << false << "Exception: twice";
        QTest::newRow("Exception: in the middle goes") << "Error Exception: bad" << false << "Error bad";
        QTest::newRow("plain text") << " Invalid PIN. Please try again. " << false << "Invalid PIN. Please try again.";
    }

    void textsAreClassified()
    {
        QFETCH(QString, text);
        QFETCH(bool, network);
        QFETCH(QString, friendly);
        QCOMPARE(ErrorHandler::isNetworkError(text), network);
        QCOMPARE(ErrorHandler::getFriendlyError(text), friendly);
        const std::runtime_error error(text.toStdString());
        QCOMPARE(ErrorHandler::isNetworkError(error), network);
        QCOMPARE(ErrorHandler::getFriendlyError(error), friendly);
    }

    void transportErrorsAreClassifiedByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("network");
        QTest::newRow("network") << int(TransportError::Kind::Network) << true;
        QTest::newRow("time-out") << int(TransportError::Kind::Timeout) << true;
        QTest::newRow("TLS") << int(TransportError::Kind::Tls) << true;
        QTest::newRow("HTTP status") << int(TransportError::Kind::HttpStatus) << false;
    }

    void transportErrorsAreClassifiedByKind()
    {
        QFETCH(int, kind);
        QFETCH(bool, network);
        // The message carries no marker: the kind alone decides.
        const TransportError error(TransportError::Kind(kind), QStringLiteral("HTTP 503"), 503);
        QCOMPARE(ErrorHandler::isNetworkError(error), network);
        QCOMPARE(ErrorHandler::getFriendlyError(error), network ? kOffline : QStringLiteral("HTTP 503"));
    }
};

QTEST_GUILESS_MAIN(TestErrorHandler)
#include "tst_error_handler.moc"

/*
 * Checks two answers of ErrorHandler for one error: the text shown to the customer and whether the
 * connection is to blame. Plain strings, std::runtime_error and KioskApiError must come out as
 * refusals with a tidied message, while a TransportError is judged by its kind. The tests are
 * tables of rows and share no state, so a new case is one more row.
 */
#include "shell/error_handler.h"
#include "core/backend/kiosk_api.h"
#include "core/base/transport_error.h"

#include <QTest>

#include <stdexcept>

namespace {

// Compared whole with the handler's answer, so a change of its wording or line breaks must be made
// here too.
const QString kOffline = QStringLiteral(
    "No Internet Connection\n\nThe kiosk is currently offline. Please inform a member of staff at the counter.");

}  // namespace

class TestErrorHandler : public QObject
{
    Q_OBJECT

private slots:
    // A message never decides "offline", whatever words it holds: a backend refusal may mention
    // a refused connection of its own.
    void textsAreNeverOffline_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("friendly");
        QTest::newRow("a refusal mentioning connection refused")
            << "Exception: Card gateway: connection refused" << "Card gateway: connection refused";
        // Kept whole, while HandShakeException in the next row goes: the two differ in the case of
        // "exception".
        QTest::newRow("socket exception in the text") << "SOCKETexception: Broken pipe" << "SOCKETexception: Broken pipe";
        QTest::newRow("a typed error loses its type's name") << "HandShakeException: bad certificate" << "bad certificate";
        QTest::newRow("time-out type") << "TimeoutException: the request timed out" << "the request timed out";
        QTest::newRow("a type in the middle goes with its name")
            << "Network error: SocketException: Connection refused" << "Network error: Connection refused";
        QTest::newRow("failed host lookup in the text") << "Failed host lookup: 'api'" << "Failed host lookup: 'api'";
        // No colon follows the type's name here, so the name stays as part of the sentence.
        QTest::newRow("time-out in the text") << "TimeoutException after 0:01:00" << "TimeoutException after 0:01:00";
        QTest::newRow("no_internet marker") << "NO_INTERNET" << "NO_INTERNET";
        QTest::newRow("coupon message") << "Exception: Coupon has expired" << "Coupon has expired";
        // The outer spaces are trimmed and one of the two markers goes, which leaves "Exception:
        // twice".
        QTest::newRow("only the first Exception: goes") << "  Exception: Exception: twice " << "Exception: twice";
        QTest::newRow("Exception: in the middle goes") << "Error Exception: bad" << "Error bad";
        QTest::newRow("plain text") << " Invalid PIN. Please try again. " << "Invalid PIN. Please try again.";
    }

    void textsAreNeverOffline()
    {
        QFETCH(QString, text);
        QFETCH(QString, friendly);
        QCOMPARE(ErrorHandler::getFriendlyError(text), friendly);
        // The same text inside an exception must give the same answer as the bare string.
        const std::runtime_error error(text.toStdString());
        QVERIFY(!ErrorHandler::isNetworkError(error));
        QCOMPARE(ErrorHandler::getFriendlyError(error), friendly);
        const KioskApiError refusal(text.toStdString());
        QVERIFY(!ErrorHandler::isNetworkError(refusal));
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
        // For the three network kinds the fixed offline text replaces the message; for an HTTP
        // status "HTTP 503" itself is shown.
        QCOMPARE(ErrorHandler::getFriendlyError(error), network ? kOffline : QStringLiteral("HTTP 503"));
    }
};

QTEST_GUILESS_MAIN(TestErrorHandler)
#include "tst_error_handler.moc"

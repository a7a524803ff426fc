/*
 * Checks what CrashReportService sends to a fake backend, and when it holds a report back: a
 * second report of the same type on the same screen is skipped during a quiet period. The tests
 * wait for the service's task to finish, then count or read the requests the backend recorded. The
 * service keeps the times of its last reports in a static map, so init() empties it before each
 * test; a report left from an earlier test could otherwise silence the next. Some tests write or
 * read that map directly.
 */
#include "json_compare.h"
#include "enrolled_kiosk.h"
#include "shell/navigator.h"
#include "core/backend/crash_report_service.h"
#include "core/base/clock.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString kEndpoint = QStringLiteral("kiosk/report-error");
// 300'000 ms are the 5 minutes that the skip message gives as "cooldown 5m".
constexpr qint64 kCooldownMs = 300'000;

}  // namespace

class TestCrashReportService : public QObject
{
    Q_OBJECT

    EnrolledKiosk kiosk;

    int reportsSent() const { return int(kiosk.requests(kEndpoint)); }

    // Returns once the service's task is done, so a count taken afterwards includes this report.
    // Without a screen the service picks one itself.
    void report(const QString& message, const QString& type, std::optional<QString> screen = std::nullopt,
                const QString& stackTrace = {})
    {
        awaitTask(CrashReportService::report(message, type, screen, stackTrace));
    }

private slots:
    void initTestCase()
    {
        kiosk.loadStore();
        // Fixed here so that the app_version field has a known value to compare with.
        QCoreApplication::setApplicationVersion(QStringLiteral("2.4.1"));
    }

    void init()
    {
        QVERIFY(kiosk.setUp());
        CrashReportService::_lastReportTimes.clear();
    }

    void cleanup() { kiosk.tearDown(); }

    void bodyCarriesEveryField()
    {
        KioskConfig::initialize({{"data", {{"kiosk", {{"name", "Front Till"}}}}}});
        // The second taken off leaves room for a timestamp cut to whole seconds: a report made at
        // 10:00:05.400 and written as 10:00:05 still lies after 10:00:04.400.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        // ignoreMessage also fails the test when the line is not logged, so it has to be announced
        // before the call and acts as a check.
        QTest::ignoreMessage(QtInfoMsg, "[CrashReport] Sent: crash|Menu Screen");
        report(QStringLiteral("boom"), QStringLiteral("crash"), QStringLiteral("Menu Screen"), QStringLiteral("at main()"));

        const QList<FakeHttpRequest> sent = kiosk.backend->requestsTo(kEndpoint);
        QCOMPARE(sent.size(), 1);
        const FakeHttpRequest& request = sent.first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("Authorization"), "Bearer " + kiosk.token.toUtf8());
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));

        const Json& body = request.json;
        QVERIFY(body.is_object());
        QStringList keys;
        for (const auto& [key, value] : body.items()) {
            keys.append(QString::fromStdString(key));
            QVERIFY2(value.is_string(), key.c_str());
        }
        // Lists are compared, so the order of the fields counts as well as their names.
        QCOMPARE(keys, QStringList({"error_type", "error_message", "stack_trace", "current_screen", "device_model",
                                    "os_version", "app_version", "kiosk_name", "timestamp"}));
        COMPARE_JSON(body["error_type"], Json("crash"));
        COMPARE_JSON(body["error_message"], Json("boom"));
        COMPARE_JSON(body["stack_trace"], Json("at main()"));
        COMPARE_JSON(body["current_screen"], Json("Menu Screen"));
        COMPARE_JSON(body["app_version"], Json("2.4.1"));
        COMPARE_JSON(body["kiosk_name"], Json("Front Till"));
        const QString timestamp = QString::fromStdString(body["timestamp"].get<std::string>());
        // The timestamp is local time without an offset. fromString reads such a text as local
        // time, which makes it comparable with before.
        QVERIFY2(!timestamp.endsWith(u'Z') && !timestamp.contains(u'+'), qPrintable(timestamp));
        const QDateTime reportedAt = QDateTime::fromString(timestamp, Qt::ISODateWithMs);
        QVERIFY2(reportedAt.isValid() && reportedAt >= before, qPrintable(timestamp));
        // The model depends on the machine that runs the test, so only its presence is checked.
        QVERIFY(!body["device_model"].get<std::string>().empty());
    }

    void screenDefaultsToTheTopRoute()
    {
        report(QStringLiteral("tap"), QStringLiteral("no_response"));
        COMPARE_JSON(kiosk.backend->requestsTo(kEndpoint).first().json["current_screen"],
                     Json(Navigator::instance()->currentScreenName().toStdString()));
    }

    // The rows sit on both sides of the limit: 299'999 ms is one short of 300'000 and still quiet,
    // while 300'000 itself is already past the quiet period.
    void quietPeriodEndsAtExactly300s_data()
    {
        QTest::addColumn<qint64>("sinceLastMs");
        QTest::addColumn<bool>("sent");
        QTest::newRow("299 s later is skipped") << qint64(299'000) << false;
        QTest::newRow("299.999 s later is skipped") << qint64(299'999) << false;
        QTest::newRow("300 s later is sent") << kCooldownMs << true;
    }

    void quietPeriodEndsAtExactly300s()
    {
        QFETCH(qint64, sinceLastMs);
        QFETCH(bool, sent);
        // The map's keys are the type and the screen joined by "|". This one must match the
        // arguments of the report below, or the stored time would have no effect.
        const QString key = QStringLiteral("printer_error|Menu");
        // Kiosk time held still: the report reads the very time the row stored, however long a
        // loaded machine takes to get there.
        Clock::setTimeScale(1e-9);
        CrashReportService::_lastReportTimes.insert(key, Clock::monotonicMs() - sinceLastMs);
        if (!sent)
            QTest::ignoreMessage(QtInfoMsg, "[CrashReport] Skipping duplicate: printer_error|Menu (cooldown 5m)");
        report(QStringLiteral("Paper out"), QStringLiteral("printer_error"), QStringLiteral("Menu"));
        QCOMPARE(reportsSent(), sent ? 1 : 0);
    }

    void sameLabelTwiceIsReportedOnce()
    {
        awaitTask(CrashReportService::reportNoResponse(QStringLiteral("Pay Now")));
        // The key holds the type and the current screen but not the label, and the message text is
        // no part of it.
        QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("[CrashReport] Skipping duplicate: no_response|")
                                                   + Navigator::instance()->currentScreenName() + " (cooldown 5m)"));
        awaitTask(CrashReportService::reportNoResponse(QStringLiteral("Pay Now")));
        QCOMPARE(reportsSent(), 1);
    }

    void noResponseMessage()
    {
        awaitTask(CrashReportService::reportNoResponse(QStringLiteral("Pay Now")));
        const Json body = kiosk.backend->requestsTo(kEndpoint).first().json;
        COMPARE_JSON(body["error_type"], Json("no_response"));
        COMPARE_JSON(body["error_message"], Json("User tapped \"Pay Now\" but received no response."));
    }

    void sameTypeOnTwoScreensIsSentTwice()
    {
        // Two screens make two keys, crash|Home Screen and crash|Menu Screen, each with a quiet
        // period of its own.
        report(QStringLiteral("a"), QStringLiteral("crash"), QStringLiteral("Home Screen"));
        report(QStringLiteral("b"), QStringLiteral("crash"), QStringLiteral("Menu Screen"));
        QCOMPARE(reportsSent(), 2);
    }

    void twoReportsStartedTogetherSendOne()
    {
        // A QCoro task starts running when it is created, so the second report begins before the
        // first has been awaited. The service must therefore note the time before its request is
        // finished, or both would be sent.
        QCoro::Task<> first = CrashReportService::report(QStringLiteral("a"), QStringLiteral("crash"), QStringLiteral("Cart"));
        QCoro::Task<> second = CrashReportService::report(QStringLiteral("b"), QStringLiteral("crash"), QStringLiteral("Cart"));
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        QCOMPARE(reportsSent(), 1);
    }

    void withoutTokenNothingIsSentAndTheQuietPeriodStarts()
    {
        awaitTask(KioskStorage::clearSessionOnly());
        report(QStringLiteral("boom"), QStringLiteral("crash"), QStringLiteral("Splash Screen"));
        QCOMPARE(reportsSent(), 0);
        // The quiet period is recorded although no request was made.
        QVERIFY(CrashReportService::_lastReportTimes.contains(QStringLiteral("crash|Splash Screen")));

        // With the token back, only the quiet period can be what stops the second report.
        awaitTask(KioskStorage::save({{"data", {{"token", kiosk.token.toStdString()}}}}));
        QTest::ignoreMessage(QtInfoMsg, "[CrashReport] Skipping duplicate: crash|Splash Screen (cooldown 5m)");
        report(QStringLiteral("boom"), QStringLiteral("crash"), QStringLiteral("Splash Screen"));
        QCOMPARE(reportsSent(), 0);
    }

    void serverErrorCountsAsSent()
    {
        // An answer with an error status still logs "Sent" and not a failure: the service tells
        // apart only whether an answer came.
        kiosk.backend->failNext(kEndpoint, 500, QStringLiteral("Server Error"));
        QTest::ignoreMessage(QtInfoMsg, "[CrashReport] Sent: crash|Menu");
        report(QStringLiteral("boom"), QStringLiteral("crash"), QStringLiteral("Menu"));
        QCOMPARE(reportsSent(), 1);
    }

    void noAnswerWithin15sFails()
    {
        // The 15 s limit passes in 5 s: a loaded machine's request reaches the fake well before.
        Clock::setTimeScale(3);
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kEndpoint), FakeFault::stalled());
        // Only the start of the line is fixed; the text after it comes from the failure and just
        // has to be there.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[CrashReport\\] Failed to send report: .+")));
        report(QStringLiteral("boom"), QStringLiteral("crash"), QStringLiteral("Menu"));
        // The request did reach the backend, which counts it even though the report failed for
        // want of an answer.
        QCOMPARE(reportsSent(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCrashReportService)
#include "tst_crash_report_service.moc"

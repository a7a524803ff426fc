/*
 * Tests the inactivity dialog in two halves: its countdown and answers, and the ring that shows
 * the time left. For the first, openDialog stacks a cart page and the dialog on the home screen,
 * and a test then lets the time run out, answers, or starts a payment. The outcome is read from
 * the callback counters, the navigator's depth and the task of the dialog's route, which is
 * awaited once that route is closed. The ring is painted straight into an image and probed at
 * clock angles.
 */
#include "await_task.h"

#include "shell/navigator.h"
#include "shell/inactivity_service.h"
#include "core/base/clock.h"
#include "shell/inactivity_dialog.h"
#include "shell/inactivity_dialog_ring.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// The ring drawn at a fraction, and whether the brand colour shows at a point on it.
struct Ring
{
    QImage image{170, 170, QImage::Format_ARGB32_Premultiplied};

    explicit Ring(double fraction)
    {
        CountdownRing ring;
        ring.setSize({170, 170});
        ring.setColor(Qt::red);
        ring.setFraction(fraction);
        // On white, a point that the ring leaves bare matches neither the red nor the track
        // colour, so a gap fails both checks.
        image.fill(Qt::white);
        QPainter painter(&image);
        ring.paint(&painter);
    }

    // A point on the ring at a clock angle (0 at 12 o'clock, clockwise, in degrees).
    QColor at(double clockDegrees) const
    {
        // Cosine and sine start at 3 o'clock, hence the 90 degrees taken off; y grows downwards,
        // so rising angles run clockwise. For 90 the angle becomes 0 and the point lies right of
        // the centre, at 3 o'clock.
        const double radians = (clockDegrees - 90) * M_PI / 180;
        // 85 is half of the 170 pixel side; taking the inset from the ring itself keeps the probe
        // on it if that constant changes.
        const double radius = 85 - CountdownRing::inset;
        return image.pixelColor(int(std::lround(85 + radius * std::cos(radians))),
                                int(std::lround(85 + radius * std::sin(radians))));
    }

    bool brandAt(double clockDegrees) const { return at(clockDegrees) == QColor(Qt::red); }
    bool trackAt(double clockDegrees) const { return at(clockDegrees) == CountdownRing::trackColor; }
};

}  // namespace

class TestInactivityDialog : public QObject
{
    Q_OBJECT

    Navigator* navigator = Navigator::instance();
    InactivityService* inactivity = InactivityService::instance();
    int stays = 0;
    int leaves = 0;
    // The dialog gets a plain pointer to these, so they are declared before it and are destroyed
    // after it.
    std::unique_ptr<InactivityDialogCallbacks> callbacks;
    std::unique_ptr<InactivityDialogState> dialog;
    QCoro::Task<QVariant> dialogRoute;

    // The cart page, and the dialog over it as the menu shows it.
    void openDialog()
    {
        navigator->push({QString(), QUrl(QStringLiteral("qrc:/cart"))});
        dialogRoute = navigator->push({QString(), QUrl(QStringLiteral("qrc:/dialog")), {}, Navigator::Kind::Dialog});
        dialog = std::make_unique<InactivityDialogState>();
        // Read right after the push, while the dialog is the top route; a later read could give
        // the id of another page.
        dialog->setRouteId(navigator->topRouteId());
        dialog->setCallbacks(callbacks.get());
        // Started last, when the route and callbacks that an answer needs are in place.
        dialog->start();
    }

private slots:
    void initTestCase()
    {
        navigator->attach();
    }

    void init()
    {
        // Leaves the home screen alone at depth 1; with the cart and the dialog the depth is 3, so
        // 2 means that only the dialog was closed.
        navigator->replaceAll({QStringLiteral("Home Screen"), QUrl()});
        stays = 0;
        leaves = 0;
        callbacks = std::make_unique<InactivityDialogCallbacks>();
        // Dismisses through the service as well, although the answer already closes the dialog;
        // the cart beneath must survive that second request.
        callbacks->onStay = [this] {
            ++stays;
            inactivity->dismissDialog();
        };
        callbacks->onLeave = [this] { ++leaves; };
        // One second of the countdown passes in 10 ms.
        Clock::setTimeScale(100);
    }

    void cleanup()
    {
        // Goes first, so that the dialog unregisters from the service before the service is
        // stopped.
        dialog.reset();
        inactivity->stop();
        Clock::reset();
    }

    void countsDownAndLeavesAfterThirtySeconds()
    {
        QStringList shown;
        bool cancelled = false;
        // The cancelling takes 2 s of kiosk time, and onLeave checks that it has finished: leaving
        // must wait for it, not merely start it.
        inactivity->paymentCancelCallback = [&cancelled]() -> QCoro::Task<> {
            co_await Clock::sleep(std::chrono::seconds(2));
            cancelled = true;
        };
        callbacks->onLeave = [this, &cancelled] {
            QVERIFY(cancelled);
            ++leaves;
        };
        openDialog();
        // The signal tells of changes only, so the starting text is added by hand: "00:30" and 29
        // changes down to "00:01" make 30 entries.
        shown.append(dialog->countdownText());
        connect(dialog.get(), &InactivityDialogState::secondsLeftChanged, this,
                [&] { shown.append(dialog->countdownText()); });
        QTRY_COMPARE(leaves, 1);
        QCOMPARE(shown.first(), QStringLiteral("00:30"));
        QCOMPARE(shown.last(), QStringLiteral("00:01"));
        QCOMPARE(shown.size(), 30);
        QVERIFY(!shown.contains(QStringLiteral("00:00")));
        QCOMPARE(stays, 0);
    }

    void yesAtTheLastSecondStays()
    {
        openDialog();
        // "Yes" the moment the last second shows: a poll of the countdown could come only after
        // that second ran out.
        connect(dialog.get(), &InactivityDialogState::secondsLeftChanged, this, [this] {
            if (dialog->secondsLeft() == 1)
                dialog->stay();
        });
        QTRY_VERIFY(dialog->closing());
        QCOMPARE(dialog->secondsLeft(), 1);
        QVERIFY(!dialog->counting());
        QCOMPARE(stays, 1);
        // The answer closed the dialog's own route; the cart beneath stays.
        QCOMPARE(navigator->depth(), 2);
        // Five seconds of kiosk time, well beyond the one second left, in which a countdown still
        // running would have called onLeave.
        QTest::qWait(50);
        QCOMPARE(leaves, 0);
        awaitTask(std::move(dialogRoute));
    }

    void aPaymentStartClosesOnlyTheDialog()
    {
        openDialog();
        inactivity->setIsPaymentProcessing(true);
        // Checked without waiting: the flag's setter itself closes the dialog, and neither answer
        // is counted.
        QCOMPARE(navigator->depth(), 2);
        QCOMPARE(navigator->top()->source, QUrl(QStringLiteral("qrc:/cart")));
        QVERIFY(dialog->closing());
        QTest::qWait(50);
        QCOMPARE(stays + leaves, 0);
        awaitTask(std::move(dialogRoute));
    }

    void aTickThatFindsAPaymentClosesTheDialog()
    {
        openDialog();
        // Set as a payment screen does it before the flag's setter could tell the dialog.
        inactivity->unregisterDialog();
        // Together with the unregistering this cuts the service's ways of telling the dialog, so
        // only the dialog's own tick can notice the payment; hence the wait below.
        disconnect(inactivity, nullptr, dialog.get(), nullptr);
        inactivity->setIsPaymentProcessing(true);
        QTRY_VERIFY(dialog->closing());
        QCOMPARE(navigator->depth(), 2);
        QCOMPARE(stays + leaves, 0);
        awaitTask(std::move(dialogRoute));
    }

    void dismissAfterYesDoesNothingMore()
    {
        openDialog();
        dialog->stay();
        QCOMPARE(navigator->depth(), 2);
        // onStay has already dismissed once; a further call must not take the cart page instead.
        inactivity->dismissDialog();
        QCOMPARE(navigator->depth(), 2);
        QCOMPARE(stays, 1);
        QCOMPARE(leaves, 0);
        awaitTask(std::move(dialogRoute));
    }

    void noLeavesOnce()
    {
        openDialog();
        dialog->leave();
        // The first answer counts: neither a second "no" nor a late "yes" has an effect.
        dialog->leave();
        dialog->stay();
        QTRY_COMPARE(leaves, 1);
        QTest::qWait(50);
        QCOMPARE(leaves, 1);
        QCOMPARE(stays, 0);
        // onLeave only counts here and does not navigate, so the test closes the route itself;
        // otherwise the awaited task would not end.
        navigator->pop();
        awaitTask(std::move(dialogRoute));
    }

    void tearDownUnregisters()
    {
        openDialog();
        QVERIFY(inactivity->dialogShowing());
        dialog.reset();
        QVERIFY(!inactivity->dialogShowing());
        navigator->pop();
        awaitTask(std::move(dialogRoute));
    }

    void ringShowsTheRemainingShare_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QList<double>>("brand");
        QTest::addColumn<QList<double>>("track");
        QTest::newRow("full") << 1.0 << QList<double>{0, 90, 180, 270} << QList<double>{};
        // The coloured part ends at 12 o'clock, so a quarter covers 270 to 360 degrees. The probes
        // keep 10 degrees or more from its ends, where the colours may blend and an exact
        // comparison would fail.
        QTest::newRow("a quarter ends at 12 o'clock") << 0.25 << QList<double>{280, 315, 350} << QList<double>{45, 135, 225};
        QTest::newRow("half") << 0.5 << QList<double>{200, 270, 340} << QList<double>{20, 90, 160};
        QTest::newRow("none: only the grey ring") << 0.0 << QList<double>{} << QList<double>{0, 90, 180, 270};
        QTest::newRow("below none") << -0.5 << QList<double>{} << QList<double>{0, 90, 180, 270};
        // Like a negative share, this must draw the bare track and no coloured part.
        QTest::newRow("not a number") << std::nan("") << QList<double>{} << QList<double>{0, 90, 180, 270};
    }

    void ringShowsTheRemainingShare()
    {
        QFETCH(double, fraction);
        QFETCH(QList<double>, brand);
        QFETCH(QList<double>, track);
        const Ring ring(fraction);
        for (double angle : brand)
            QVERIFY2(ring.brandAt(angle), qPrintable(QString::number(angle)));
        for (double angle : track)
            QVERIFY2(ring.trackAt(angle), qPrintable(QString::number(angle)));
    }

    void ringRepaintsOnChange()
    {
        QVERIFY(!CountdownRing::shouldRepaint(0.5, 0.5));
        QVERIFY(CountdownRing::shouldRepaint(0.5, 0.4));
        // NaN is unequal even to itself, so two of them count as a change and cause a repaint.
        QVERIFY(CountdownRing::shouldRepaint(std::nan(""), std::nan("")));
        QVERIFY(CountdownRing::shouldRepaint(0.5, std::nan("")));
    }
};

QTEST_MAIN(TestInactivityDialog)
#include "tst_inactivity_dialog.moc"

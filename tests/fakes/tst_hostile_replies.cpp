#include "hostile_replies.h"

#include <QTest>

#include <vector>

using Json = nlohmann::ordered_json;

namespace {

FakeHttpRequest requestTo(const QString& path)
{
    FakeHttpRequest request;
    request.method = "POST";
    request.version = "HTTP/1.1";
    request.path = path;
    return request;
}

const FakeHttpReply kLogin = FakeHttpReply::json(
    200, {{"success", true}, {"data", {{"token", "t0k3n"}, {"kiosk", {{"name", "Front"}, {"status", 1}}}}}});

// What a rewrite did, in a form two of them can be compared by.
QByteArray outcome(const FakeFault& fault)
{
    QByteArray text = QByteArray::number(int(fault.action)) + ' ' + QByteArray::number(fault.delay.count());
    if (fault.reply)
        text += ' ' + fault.reply->serialize(false);
    return text;
}

}  // namespace

// The hostile mode's own promises, on which the hostile run's checks rest.
class TestHostileReplies : public QObject
{
    Q_OBJECT

private slots:
    void theSameSeedMakesTheSameChanges()
    {
        HostileReplies first(7);
        HostileReplies second(7);
        HostileReplies other(8);
        bool differs = false;
        for (int i = 0; i < 200; ++i) {
            const FakeHttpRequest request = requestTo(QStringLiteral("/kiosk/api/web/v1/kiosk/config"));
            const QByteArray made = outcome(first.rewrite(request, kLogin));
            QCOMPARE(outcome(second.rewrite(request, kLogin)), made);
            differs = differs || outcome(other.rewrite(request, kLogin)) != made;
        }
        QVERIFY(differs);
        QCOMPARE(first.summary(), second.summary());
    }

    // A run must never hold the refusals that rightly end a session.
    void anAutoLoginStaysAnAcceptance()
    {
        HostileReplies hostile(3, 1.0);
        const FakeHttpRequest request = requestTo(QStringLiteral("/kiosk/api/web/v1/kiosk/auto-login"));
        int answered = 0;
        for (int i = 0; i < 150; ++i) {
            const FakeFault fault = hostile.rewrite(request, kLogin);
            if (fault.action != FakeFault::Action::Answer || !fault.reply)
                continue;
            QVERIFY(fault.reply->status != 404);
            // Read as an unordered document, whose many keys cost no more than their number, with
            // deep nesting left out as it is read, so the document stays shallow enough to copy.
            using Unordered = nlohmann::json;
            const Unordered body = Unordered::parse(fault.reply->body.cbegin(), fault.reply->body.cend(),
                                                    [](int depth, Unordered::parse_event_t, Unordered&) { return depth < 64; },
                                                    false);
            if (fault.reply->status != 200 || !body.is_object())
                continue;
            ++answered;
            QVERIFY(body.value("success", Unordered()) == true);
            const Unordered data = body.value("data", Unordered());
            QVERIFY(data.is_object());
            QVERIFY(data.value("token", Unordered()) == "t0k3n");
        }
        QVERIFY(answered > 0);
    }

    void noShareChangesNothing()
    {
        HostileReplies calm(5, 0.0);
        for (int i = 0; i < 50; ++i) {
            const FakeFault fault = calm.rewrite(requestTo(QStringLiteral("/kiosk/api/web/v1/kiosk/config")), kLogin);
            QCOMPARE(outcome(fault), outcome(FakeFault::answer(kLogin)));
        }
        QCOMPARE(calm.summary(), QString());
    }
};

QTEST_GUILESS_MAIN(TestHostileReplies)
#include "tst_hostile_replies.moc"

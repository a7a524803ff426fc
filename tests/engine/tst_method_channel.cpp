/*
 * Checks method calls over an in-process messenger, from the calling channel to the handler and
 * back to the caller's result. Most tests put a handling channel and a calling channel of the same
 * name on one messenger, turn the event loop until an Answer has recorded something, then compare
 * what arrived. Two tests talk to the messenger directly to feed it bytes that a channel cannot
 * decode. The last ones destroy the channel or the messenger early and check that nothing reaches
 * a handler that is gone.
 */
#include <engine/method_channel.h>
#include <engine/queued_messenger.h>
#include <engine/standard_codec.h>

#include <QTest>

using engine::EncodableValue;
using engine::MethodCall;
using engine::MethodChannel;
using engine::MethodResult;
using engine::QueuedMessenger;

namespace {

const std::string channelName = "kiosk.test/channel";

// What the calling side received; answers counts every answer, so a second one shows.
struct Answer {
    int answers = 0;
    QString kind;
    EncodableValue value;
    std::string code;
    std::string message;

    // The callbacks keep a plain pointer to this Answer, so it must neither move nor die while a
    // result that could still be answered exists.
    std::unique_ptr<MethodResult> result()
    {
        return std::make_unique<engine::MethodResultFunctions>(
            [this](const EncodableValue& v) { record("success"), value = v; },
            [this](const std::string& c, const std::string& m, const EncodableValue& d) {
                // Error details share the field with a success value, so one expected value column
                // serves both kinds of row.
                record("error"), code = c, message = m, value = d;
            },
            [this] { record("notImplemented"); });
    }
    void record(const QString& what)
    {
        ++answers;
        kind = what;
    }
};

using Behaviour = std::function<void(const MethodCall&, std::unique_ptr<MethodResult>)>;

}  // namespace

// QTest carries column values as QVariant, which needs both types declared as metatypes, at global
// scope and ahead of the addColumn and QFETCH calls.
Q_DECLARE_METATYPE(engine::EncodableValue)
Q_DECLARE_METATYPE(Behaviour)

class TestMethodChannel : public QObject
{
    Q_OBJECT

private slots:
    void handlerAnswersOnce_data();
    void handlerAnswersOnce();
    void deliveryGoesThroughTheEventLoop();
    void channelWithoutHandlerIsNotImplemented();
    void undecodableCallGetsTheEmptyReply();
    void undecodableReplyIsAnError();
    void destroyedChannelStopsHandling();
    void destroyedMessengerDropsPendingMessages();
};

void TestMethodChannel::handlerAnswersOnce_data()
{
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<EncodableValue>("value");
    QTest::addColumn<QString>("message");

    QTest::newRow("success echoes the argument")
        << Behaviour([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
               result->success(call.arguments());
           })
        << "success" << EncodableValue(engine::ByteList{0x1b, 0x40}) << "";
    QTest::newRow("error carries message and details")
        << Behaviour([](const MethodCall&, std::unique_ptr<MethodResult> result) {
               result->error("PRINT_ERROR", "Spooler print failed", EncodableValue(false));
           })
        << "error" << EncodableValue(false) << "Spooler print failed";
    QTest::newRow("not implemented")
        << Behaviour([](const MethodCall&, std::unique_ptr<MethodResult> result) { result->notImplemented(); })
        << "notImplemented" << EncodableValue() << "";
    // Only the first answer may count: the row expects the value 1 with kind "success", and the
    // later error must leave kind, message and count untouched.
    QTest::newRow("second answer is dropped")
        << Behaviour([](const MethodCall&, std::unique_ptr<MethodResult> result) {
               result->success(EncodableValue(int32_t(1)));
               result->error("LATE", "too late");
           })
        << "success" << EncodableValue(int32_t(1)) << "";
    // The handler lets its result go out of scope without answering, and the caller still has to
    // hear something rather than wait forever.
    QTest::newRow("result dropped unanswered is not implemented")
        << Behaviour([](const MethodCall&, std::unique_ptr<MethodResult>) {}) << "notImplemented" << EncodableValue()
        << "";
    QTest::newRow("result kept and answered later")
        << Behaviour([](const MethodCall&, std::unique_ptr<MethodResult> result) {
               // Shared ownership keeps the result alive after the handler returns, since dropping
               // it would already answer "notImplemented". It also makes the lambda copyable,
               // which a captured unique_ptr would not.
               std::shared_ptr<MethodResult> later = std::move(result);
               QMetaObject::invokeMethod(
                   qApp, [later] { later->success(EncodableValue("later")); }, Qt::QueuedConnection);
           })
        << "success" << EncodableValue("later") << "";
}

void TestMethodChannel::handlerAnswersOnce()
{
    QFETCH(Behaviour, behaviour);
    QFETCH(QString, kind);
    QFETCH(EncodableValue, value);
    QFETCH(QString, message);

    QueuedMessenger messenger;
    // Both channels use one name on one messenger, but only this one sets a handler, so calls made
    // through the other end up here.
    MethodChannel host(&messenger, channelName);
    host.setMethodCallHandler(behaviour);
    MethodChannel app(&messenger, channelName);
    Answer answer;
    app.invokeMethod("printBytes", EncodableValue(engine::ByteList{0x1b, 0x40}), answer.result());

    QTRY_COMPARE(answer.answers, 1);
    QCOMPARE(answer.kind, kind);
    QVERIFY(answer.value == value);
    QCOMPARE(QString::fromStdString(answer.message), message);
    // Another turn of the event loop lets a wrongly queued second answer arrive; without it the
    // count of 1 would prove little.
    QCoreApplication::processEvents();
    QCOMPARE(answer.answers, 1);
}

void TestMethodChannel::deliveryGoesThroughTheEventLoop()
{
    QueuedMessenger messenger;
    MethodChannel host(&messenger, channelName);
    bool handled = false;
    bool answeredInsideHandler = false;
    Answer answer;
    host.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
        handled = true;
        result->success();
        // Read straight after success(): it would turn true if the reply ran the caller's callback
        // on the spot instead of being queued.
        answeredInsideHandler = answer.answers > 0;
    });
    // The calling channel is a temporary that is gone after this statement, yet the answer still
    // has to arrive.
    MethodChannel(&messenger, channelName).invokeMethod("isAvailable", EncodableValue(), answer.result());
    // Has to come before anything turns the event loop, as the call is delivered there.
    QVERIFY(!handled);
    QTRY_COMPARE(answer.answers, 1);
    QVERIFY(handled);
    QVERIFY(!answeredInsideHandler);
}

void TestMethodChannel::channelWithoutHandlerIsNotImplemented()
{
    QueuedMessenger messenger;
    Answer answer;
    MethodChannel(&messenger, "kiosk.test/nobody").invokeMethod("listPrinters", EncodableValue(), answer.result());
    QTRY_COMPARE(answer.answers, 1);
    QCOMPARE(answer.kind, QString("notImplemented"));
}

void TestMethodChannel::undecodableCallGetsTheEmptyReply()
{
    QueuedMessenger messenger;
    MethodChannel host(&messenger, channelName);
    bool handled = false;
    host.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult>) { handled = true; });
    // The optional tells "no reply yet" from a reply that came and is empty.
    std::optional<std::vector<uint8_t>> reply;
    // Sent on the messenger itself, because invokeMethod would encode a well-formed call.
    messenger.send(channelName, {0x03, 0x01}, [&](const std::vector<uint8_t>& bytes) { reply = bytes; });
    QTRY_VERIFY(reply);
    QVERIFY(reply->empty());
    QVERIFY(!handled);
}

void TestMethodChannel::undecodableReplyIsAnError()
{
    QueuedMessenger messenger;
    // A raw handler takes the place of a channel, so the reply bytes reach the caller without
    // having been encoded as an answer.
    messenger.setMessageHandler(channelName, [](const std::vector<uint8_t>&, engine::BinaryReply reply) {
        reply({0x00, 0x07, 0x09});
    });
    Answer answer;
    MethodChannel(&messenger, channelName).invokeMethod("listPrinters", EncodableValue(), answer.result());
    QTRY_COMPARE(answer.answers, 1);
    QCOMPARE(answer.kind, QString("error"));
    // The handler sent nothing but bytes, so this code is supplied on the calling side when
    // decoding fails.
    QCOMPARE(answer.code, std::string("MALFORMED_REPLY"));
}

void TestMethodChannel::destroyedChannelStopsHandling()
{
    QueuedMessenger messenger;
    bool handled = false;
    {
        // The inner scope ends the channel while the messenger lives on. Its handler must go with
        // it, so the later call finds none and is answered as not implemented.
        MethodChannel host(&messenger, channelName);
        host.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
            handled = true;
            result->success();
        });
    }
    Answer answer;
    MethodChannel(&messenger, channelName).invokeMethod("isAvailable", EncodableValue(), answer.result());
    QTRY_COMPARE(answer.answers, 1);
    QCOMPARE(answer.kind, QString("notImplemented"));
    QVERIFY(!handled);
}

void TestMethodChannel::destroyedMessengerDropsPendingMessages()
{
    // Answer and keptResult are declared outside the block because both have to outlive the
    // messenger.
    Answer answer;
    bool handled = false;
    std::shared_ptr<MethodResult> keptResult;
    {
        QueuedMessenger messenger;
        MethodChannel host(&messenger, channelName);
        host.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
            handled = true;
            // Keeping the result leaves the first call open; letting it drop here would count as
            // an answer.
            keptResult = std::move(result);
        });
        MethodChannel app(&messenger, channelName);
        app.invokeMethod("first", EncodableValue(), answer.result());
        QTRY_VERIFY(handled);
        // Reset after the first call, so from here on the flag speaks for the second call alone.
        handled = false;
        // No event loop turn follows before the block ends, so this call is still queued when the
        // messenger is destroyed.
        app.invokeMethod("second", EncodableValue(), answer.result());
    }
    // Answering after the messenger has gone must do no harm and must not reach the caller.
    keptResult->success();
    keptResult.reset();
    QCoreApplication::processEvents();
    QVERIFY(!handled);
    // Zero covers both calls, as they report to the same Answer: the first was answered too late
    // and the second was never delivered.
    QCOMPARE(answer.answers, 0);
}

// Queued delivery needs an event loop but no window, so a core application is enough.
QTEST_GUILESS_MAIN(TestMethodChannel)
#include "tst_method_channel.moc"

/*
 * Checks how STOMP frames are written, read and cut out of a stream of WebSocket messages. Table
 * rows feed text to StompFrame::build, StompFrame::parse and StompFrameReader, and what comes back
 * is compared as plain text, with describe() flattening parsed frames first. Building and parsing
 * one frame keep nothing between calls, while the reader holds an unfinished frame from one read()
 * to the next, so the cutting tests depend on the order of the messages. The last test fills that
 * store up to its limit and one character beyond.
 */
#include "payments/worldpay/stomp_frame.h"
#include "payments/worldpay/worldpay_error.h"

#include <QTest>

namespace {

// A NUL inside a string literal would end the text when it is turned into a QString, so the
// frame's end is appended as a QString of its own.
const QString kNul(QChar(0));

// Gives "command|name=value,name=value|body". Headers are listed in the order the frame holds
// them, so comparing this text checks their order too.
QString describe(const StompFrame& frame)
{
    QStringList headers;
    for (const auto& [name, value] : frame.headers)
        headers.append(name + u'=' + value);
    return frame.command + u'|' + headers.join(u',') + u'|' + frame.body;
}

QStringList describe(const QList<StompFrame>& frames)
{
    QStringList result;
    for (const StompFrame& frame : frames)
        result.append(describe(frame));
    return result;
}

}  // namespace

class TestStompFrame : public QObject
{
    Q_OBJECT

private slots:
    void writesFramesByteForByte_data();
    void writesFramesByteForByte();
    void refusesValuesThatBreakTheFrame_data();
    void refusesValuesThatBreakTheFrame();
    void readsOneFrame_data();
    void readsOneFrame();
    void cutsMessagesIntoFrames_data();
    void cutsMessagesIntoFrames();
    void frameWithoutEndIsBounded();
};

void TestStompFrame::writesFramesByteForByte_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<StompHeaders>("headers");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("frame");

    // Headers must come out in the order given here, followed by an empty line, the body (none
    // here) and the NUL.
    QTest::newRow("CONNECT") << "CONNECT"
                             << StompHeaders{{"accept-version", "1.0,1.1"}, {"host", "ipscloud.worldpay.com"},
                                             {"heart-beat", "10000,10000"}, {"x-wp-authorization", "abc.def.ghi"}}
                             << QString()
                             << "CONNECT\naccept-version:1.0,1.1\nhost:ipscloud.worldpay.com\nheart-beat:10000,10000\n"
                                "x-wp-authorization:abc.def.ghi\n\n" + kNul;
    QTest::newRow("DISCONNECT") << "DISCONNECT" << StompHeaders{} << QString() << "DISCONNECT\n\n" + kNul;
    // The expected frame holds the two given headers and no others: build() adds no content-length
    // of its own, so a caller that wants one must pass it.
    QTest::newRow("a body as given, colons and blanks in values untouched")
        << "SEND" << StompHeaders{{"destination", "/v1/payment"}, {"x", "a: b:c"}} << "{\"a\":1}"
        << "SEND\ndestination:/v1/payment\nx:a: b:c\n\n{\"a\":1}" + kNul;
}

void TestStompFrame::writesFramesByteForByte()
{
    QFETCH(QString, command);
    QFETCH(StompHeaders, headers);
    QFETCH(QString, body);
    QFETCH(QString, frame);
    QCOMPARE(StompFrame::build(command, headers, body), frame);
}

void TestStompFrame::refusesValuesThatBreakTheFrame_data()
{
    QTest::addColumn<QString>("value");
    // Written as it stands, this value would end its line and add a second header,
    // destination:/v1/payment/abort, to the SEND frame.
    QTest::newRow("LF") << "POS-1\ndestination:/v1/payment/abort";
    QTest::newRow("CR") << "POS-1\r";
    // A NUL ends a frame, so the value would cut this one off after "POS".
    QTest::newRow("NUL") << "POS" + kNul + "1";
}

void TestStompFrame::refusesValuesThatBreakTheFrame()
{
    QFETCH(QString, value);
    try {
        StompFrame::build("SEND", {{"x-wp-publisher-id", value}});
        QFAIL("the frame was written");
    } catch (const WorldpayError& error) {
        QVERIFY(error.kind() == WorldpayError::Kind::invalidInput);
        // The message must not quote the refused value, because header values can be credentials,
        // such as x-wp-authorization in the CONNECT row above.
        QVERIFY(!error.message().contains(value));
    }
}

void TestStompFrame::readsOneFrame_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("frame");

    QTest::newRow("a message") << "MESSAGE\nsubscription:sub-result\ncontent-length:2\n\n{}" + kNul
                               << "MESSAGE|subscription=sub-result,content-length=2|{}";
    QTest::newRow("CR LF line ends") << "MESSAGE\r\nsubscription:sub-result\r\n\r\n{}\r\n" + kNul
                                     << "MESSAGE|subscription=sub-result|{}";
    // The line is split at its first colon and both halves are trimmed: "  destination " and "
    // /a:b:c  " become destination and /a:b:c.
    QTest::newRow("further colons stay in the value, blanks go")
        << "MESSAGE\n  destination : /a:b:c  \n\n" + kNul << "MESSAGE|destination=/a:b:c|";
    // One line has no colon and the other has it at position 0, which leaves an empty name. Both
    // are dropped without giving up the frame, so the message header after them is still found.
    QTest::newRow("lines without a name are skipped, the rest read")
        << "ERROR\nno colon here\n:starts with one\nmessage:Access is denied\n\n" + kNul << "ERROR|message=Access is denied|";
    QTest::newRow("a repeated header keeps its place and its last value")
        << "RECEIPT\nreceipt-id:first\nx:1\nreceipt-id:sub-done\n\n" + kNul << "RECEIPT|receipt-id=sub-done,x=1|";
    QTest::newRow("the body is trimmed") << "MESSAGE\nx:1\n\n \n {\"a\":\"b\"}\n\n" + kNul << "MESSAGE|x=1|{\"a\":\"b\"}";
    // With no headers the two bars of the description stand side by side.
    QTest::newRow("a body keeps its inner line breaks") << "ERROR\n\nline one\nline two" + kNul << "ERROR||line one\nline two";
    QTest::newRow("no empty line: no body") << "CONNECTED\nversion:1.1" + kNul << "CONNECTED|version=1.1|";
    QTest::newRow("the command alone") << "CONNECTED" + kNul << "CONNECTED||";
    QTest::newRow("text after the NUL is ignored") << "RECEIPT\nreceipt-id:a\n\n" + kNul + "MESSAGE\n\n" << "RECEIPT|receipt-id=a|";
}

void TestStompFrame::readsOneFrame()
{
    QFETCH(QString, text);
    QFETCH(QString, frame);
    QCOMPARE(describe(StompFrame::parse(text)), frame);
}

void TestStompFrame::cutsMessagesIntoFrames_data()
{
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("frames");

    // The message is 49 characters long: 8 for the command line, 24 for the header line, 1 for the
    // empty line, 15 for the body and the NUL. The cuts below are positions in it; left(20), for
    // instance, ends between "subscription" and its colon.
    const QString receipt = "RECEIPT\nreceipt-id:sub-done\n\n" + kNul;
    const QString message = "MESSAGE\nsubscription:sub-result\n\n{\"payments\":[]}" + kNul;
    QTest::newRow("two frames in one message") << QStringList{receipt + message}
                                               << QStringList{"RECEIPT|receipt-id=sub-done|",
                                                              "MESSAGE|subscription=sub-result|{\"payments\":[]}"};
    QTest::newRow("one frame over two messages") << QStringList{message.left(20), message.mid(20)}
                                                 << QStringList{"MESSAGE|subscription=sub-result|{\"payments\":[]}"};
    // The cuts fall at 10, inside the header's name, and at 35, two characters into the body that
    // starts at 33.
    QTest::newRow("one frame over three messages, the cut inside the body")
        << QStringList{message.left(10), message.mid(10, 25), message.mid(35)}
        << QStringList{"MESSAGE|subscription=sub-result|{\"payments\":[]}"};
    QTest::newRow("a frame and the start of the next")
        << QStringList{receipt + message.left(30), message.mid(30)}
        << QStringList{"RECEIPT|receipt-id=sub-done|", "MESSAGE|subscription=sub-result|{\"payments\":[]}"};
    QTest::newRow("a server heart-beat alone") << QStringList{"\n"} << QStringList{};
    QTest::newRow("heart-beats around frames") << QStringList{"\n", receipt + "\n", "\r\n" + message, "\n"}
                                               << QStringList{"RECEIPT|receipt-id=sub-done|",
                                                              "MESSAGE|subscription=sub-result|{\"payments\":[]}"};
    // Between the NULs stand " \n" and nothing at all; neither may come out as a frame with an
    // empty command.
    QTest::newRow("blank pieces between NULs") << QStringList{receipt + " \n" + kNul + kNul + receipt}
                                               << QStringList{"RECEIPT|receipt-id=sub-done|", "RECEIPT|receipt-id=sub-done|"};
    QTest::newRow("CR LF frames") << QStringList{QString(message).replace("\n", "\r\n")}
                                  << QStringList{"MESSAGE|subscription=sub-result|{\"payments\":[]}"};
    // chopped(1) takes off just the NUL. The text is complete otherwise, but without its end it
    // stays in the reader.
    QTest::newRow("a frame never finished gives nothing") << QStringList{message.chopped(1)} << QStringList{};
}

void TestStompFrame::cutsMessagesIntoFrames()
{
    QFETCH(QStringList, messages);
    QFETCH(QStringList, frames);
    // One reader serves the whole row, since it must carry the start of a frame over to the next
    // message. The frames of all calls are joined, so the row does not check which call returned
    // which frame.
    StompFrameReader reader;
    QList<StompFrame> read;
    for (const QString& message : messages)
        read += reader.read(message);
    QCOMPARE(describe(read), frames);
}

// A peer that never ends its frame cannot make the reader hold more than one frame's bound.
void TestStompFrame::frameWithoutEndIsBounded()
{
    StompFrameReader reader;
    const QString opening = QStringLiteral("MESSAGE\nsubscription:sub-result\n\n");
    // Opening and filler together are exactly maxFrameLength characters without a NUL. That much
    // is still held without complaint; the single character after it makes read() throw.
    const QString atTheBound = opening + QString(StompFrameReader::maxFrameLength - opening.size(), u'x');
    QVERIFY(reader.read(atTheBound).isEmpty());
    QVERIFY_THROWS_EXCEPTION(WorldpayError, reader.read(QStringLiteral("x")));
    // What came before is dropped with it.
    QCOMPARE(describe(reader.read("RECEIPT\nreceipt-id:sub-done\n\n" + kNul)), QStringList{"RECEIPT|receipt-id=sub-done|"});
}

QTEST_GUILESS_MAIN(TestStompFrame)
#include "tst_stomp_frame.moc"

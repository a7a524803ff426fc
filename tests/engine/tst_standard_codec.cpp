/*
 * Checks the bytes StandardMessageCodec and StandardMethodCodec produce and the input they refuse.
 * Values, method calls and reply envelopes go through encode and decode and must come back with
 * the same content. Separate tables pin the exact bytes of the wire format, so a mistake made
 * alike in encoder and decoder still shows. The malformed tables feed broken bytes to the
 * decoders, which must answer with an empty optional. Each test function with a matching _data
 * function runs once for each row of that table, and the tests share no state.
 */
#include <engine/standard_codec.h>

#include <QTest>

using engine::ByteList;
using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::StandardMessageCodec;
using engine::StandardMethodCodec;

// QTest keeps the values of a column as QVariant, so a type used with addColumn and QFETCH must be
// known to Qt's metatype system.
Q_DECLARE_METATYPE(engine::EncodableValue)

namespace {

// Spaces between the bytes keep a failed comparison readable: the bytes 3 and 254 become "03 fe".
QByteArray hex(const std::vector<uint8_t>& data)
{
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())).toHex(' ');
}

// Builds a message of lists that each hold one element, down to a null at the bottom. A depth of 2
// gives 0c 01 0c 01 00, so the message takes 2 * depth + 1 bytes.
std::vector<uint8_t> deeplyNestedLists(int depth)
{
    std::vector<uint8_t> message;
    for (int i = 0; i < depth; ++i) {
        // 12 is the type byte of a list, written 0c in the wire format rows, and the 1 after it is
        // the list's size.
        message.push_back(12);
        message.push_back(1);
    }
    // The innermost list needs its one element, or the message would already be refused as cut
    // short and its depth would not matter.
    message.push_back(0);
    return message;
}

}  // namespace

class TestStandardCodec : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsTheType_data();
    void roundTripKeepsTheType();
    void encodesTheWireFormat_data();
    void encodesTheWireFormat();
    void byteListAndIntListStayApart();
    void malformedMessageGivesNoValue_data();
    void malformedMessageGivesNoValue();
    void methodCallRoundTrip();
    void malformedMethodCall_data();
    void malformedMethodCall();
    void envelopesRoundTrip();
    void errorWithoutMessageTravelsAsNull();
    void malformedEnvelope_data();
    void malformedEnvelope();
};

void TestStandardCodec::roundTripKeepsTheType_data()
{
    QTest::addColumn<EncodableValue>("value");

    QTest::newRow("null") << EncodableValue();
    QTest::newRow("true") << EncodableValue(true);
    QTest::newRow("false") << EncodableValue(false);
    QTest::newRow("int32 minimum") << EncodableValue(std::numeric_limits<int32_t>::min());
    // 7 would fit an int32 as well. The row fails if the codec picks the width by the number
    // instead of by the type held.
    QTest::newRow("small int64 stays int64") << EncodableValue(int64_t(7));
    QTest::newRow("int64 beyond int32") << EncodableValue(int64_t(1) << 40);
    // The list's type and size, the true and the double's type take offsets 0 to 3, so the double
    // needs four bytes of padding to reach offset 8. Alone in the list it would need five.
    QTest::newRow("double after one byte keeps alignment")
        << EncodableValue(EncodableList{EncodableValue(true), EncodableValue(-2.5)});
    QTest::newRow("empty string") << EncodableValue("");
    QTest::newRow("unicode string") << EncodableValue("Café – 東京 🍕");
    // Sizes from 254 on no longer fit the single size byte: 300 is written as fe 2c 01.
    QTest::newRow("string of 300 bytes") << EncodableValue(std::string(300, 'x'));
    // A size above 65535 takes the four-byte form, so 70000 is written as ff 70 11 01 00.
    QTest::newRow("byte list of 70000") << EncodableValue(ByteList(70000, 0x1b));
    QTest::newRow("empty byte list") << EncodableValue(ByteList());
    // Keys here are strings, an int32 and a null, as a map key may be any value and not just text.
    // The last entry puts a byte list beside an int32, both holding 1, to catch a mix-up inside
    // containers.
    QTest::newRow("nested maps and lists") << EncodableValue(EncodableMap{
        {EncodableValue("bytes"), EncodableValue(ByteList{0x1b, 0x40, 0x0a})},
        {EncodableValue("printerName"), EncodableValue("POS-80 | front")},
        {EncodableValue(int32_t(3)), EncodableValue(EncodableList{EncodableValue(int64_t(-1)), EncodableValue(0.1),
                                                                  EncodableValue(EncodableMap{})})},
        {EncodableValue(), EncodableValue(EncodableList{EncodableValue(ByteList{1}), EncodableValue(int32_t(1))})},
    });
}

void TestStandardCodec::roundTripKeepsTheType()
{
    QFETCH(EncodableValue, value);
    const std::vector<uint8_t> message = StandardMessageCodec::encodeMessage(value);
    const std::optional<EncodableValue> decoded = StandardMessageCodec::decodeMessage(message);
    QVERIFY(decoded);
    // The index tells which type the value holds. Comparing it first makes a changed type fail
    // with both indexes printed, where the equality check below could only report false.
    QCOMPARE(decoded->index(), value.index());
    QVERIFY(*decoded == value);
}

void TestStandardCodec::encodesTheWireFormat_data()
{
    QTest::addColumn<EncodableValue>("value");
    QTest::addColumn<QByteArray>("expected");

    // Integers are two's complement with the lowest byte first, so -2 is fe ff ff ff after the
    // type byte.
    QTest::newRow("int32") << EncodableValue(int32_t(-2)) << QByteArray("03 fe ff ff ff");
    // 258 is 0x0102, which puts 02 before 01; the other six bytes are zero.
    QTest::newRow("int64") << EncodableValue(int64_t(258)) << QByteArray("04 02 01 00 00 00 00 00 00");
    // The size counts UTF-8 bytes, not characters: "hé" has two characters but three bytes, as é
    // takes c3 a9.
    QTest::newRow("string") << EncodableValue("hé") << QByteArray("07 03 68 c3 a9");
    QTest::newRow("byte list") << EncodableValue(ByteList{1, 2}) << QByteArray("08 02 01 02");
    // Each element carries its own type byte, so a list of one int32 takes five bytes after the
    // list's type and size.
    QTest::newRow("list of ints") << EncodableValue(EncodableList{EncodableValue(int32_t(1))})
                                  << QByteArray("0c 01 03 01 00 00 00");
    // The double's type byte sits at offset 2. Five zero bytes fill offsets 3 to 7 so that the
    // eight bytes of the number start at 8, and 1.0 ends in f0 3f.
    QTest::newRow("double padded to 8") << EncodableValue(EncodableList{EncodableValue(1.0)})
                                        << QByteArray("0c 01 06 00 00 00 00 00 00 00 00 00 00 00 f0 3f");
    // 254 is the first size that needs the longer form: fe announces two size bytes, and fe 00 is
    // 254 itself.
    QTest::newRow("size 254 takes a uint16") << EncodableValue(ByteList(254, 0)) << QByteArray("08 fe fe 00");
    // 65536 is one more than two bytes can hold, so ff announces four: 00 00 01 00.
    QTest::newRow("size 65536 takes a uint32") << EncodableValue(ByteList(65536, 0))
                                               << QByteArray("08 ff 00 00 01 00");
}

void TestStandardCodec::encodesTheWireFormat()
{
    QFETCH(EncodableValue, value);
    QFETCH(QByteArray, expected);
    const QByteArray encoded = hex(StandardMessageCodec::encodeMessage(value));
    // Comparing only the start lets the two large byte lists give just their header as the
    // expectation. An encoding shorter than expected still fails, as left() then returns all of
    // it.
    QCOMPARE(encoded.left(expected.size()), expected);
}

// The same three numbers are sent once as raw bytes and once as a list of int32. They must differ
// on the wire and come back as the type they were, because a receiver chooses its handling by that
// type.
void TestStandardCodec::byteListAndIntListStayApart()
{
    const EncodableValue byteList(ByteList{1, 2, 3});
    const EncodableValue intList(EncodableList{EncodableValue(int32_t(1)), EncodableValue(int32_t(2)),
                                               EncodableValue(int32_t(3))});
    QVERIFY(StandardMessageCodec::encodeMessage(byteList) != StandardMessageCodec::encodeMessage(intList));
    QVERIFY(StandardMessageCodec::decodeMessage(StandardMessageCodec::encodeMessage(byteList))->is<ByteList>());
    QVERIFY(StandardMessageCodec::decodeMessage(StandardMessageCodec::encodeMessage(intList))->is<EncodableList>());
}

void TestStandardCodec::malformedMessageGivesNoValue_data()
{
    QTest::addColumn<QByteArray>("message");

    // Keeps every byte by passing the length explicitly, since a zero byte would otherwise end the
    // data early.
    const auto raw = [](const std::vector<uint8_t>& data) {
        return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    };
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unknown type") << QByteArray::fromHex("05");
    // Type 9 is refused for its type byte, although a list of int32 values can be sent as an
    // ordinary list of type 12.
    QTest::newRow("typed int32 list is not carried") << QByteArray::fromHex("090100000001000000");
    QTest::newRow("truncated int32") << QByteArray::fromHex("030102");
    QTest::newRow("truncated int64") << QByteArray::fromHex("0401020304");
    // With its type at offset 0 a double needs seven bytes of padding, and only one is there.
    QTest::newRow("truncated double padding") << QByteArray::fromHex("0600");
    // All seven bytes of padding are present, but only three of the number's eight bytes follow.
    QTest::newRow("truncated double") << QByteArray::fromHex("0600000000000000000000");
    // The size says five bytes and one follows.
    QTest::newRow("string shorter than its size") << QByteArray::fromHex("070561");
    // fe promises a two-byte size and the message ends after the first of them.
    QTest::newRow("size prefix cut short") << QByteArray::fromHex("07fe01");
    QTest::newRow("uint32 size far past the end") << QByteArray::fromHex("08ffffffffff00");
    // The announced size is 4294967295 while one byte follows. A decoder that reserved room by the
    // announced size would ask for all that memory before it noticed the end.
    QTest::newRow("list of four billion") << QByteArray::fromHex("0cffffffffff00");
    QTest::newRow("map of four billion") << QByteArray::fromHex("0dffffffffff0000");
    // The list announces two elements and holds one null.
    QTest::newRow("list missing an element") << QByteArray::fromHex("0c0200");
    QTest::newRow("map missing a value") << QByteArray::fromHex("0d010701");
    // The first byte is a complete null, so this row fails only because the whole message must be
    // used up.
    QTest::newRow("trailing bytes") << QByteArray::fromHex("0000");
    // 100000 levels make 200001 bytes of otherwise well-formed data. A decoder that called itself
    // for each level without a limit would run out of stack here instead of returning no value.
    QTest::newRow("nesting deeper than any real message") << raw(deeplyNestedLists(100000));
}

void TestStandardCodec::malformedMessageGivesNoValue()
{
    QFETCH(QByteArray, message);
    // A copy of exactly the message's length, so a read past the end is a real overread.
    const std::vector<uint8_t> data(message.begin(), message.end());
    QVERIFY(!StandardMessageCodec::decodeMessage(data));
}

void TestStandardCodec::methodCallRoundTrip()
{
    // The arguments are a map, so the name and a nested value share one buffer and the argument is
    // decoded from the place where the name ended.
    const engine::MethodCall call("printBytes", EncodableValue(EncodableMap{
                                                    {EncodableValue("bytes"), EncodableValue(ByteList{0x1b, 0x40})},
                                                    {EncodableValue("printerName"), EncodableValue(2.5)}}));
    const std::optional<engine::MethodCall> decoded =
        StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(call));
    QVERIFY(decoded);
    QCOMPARE(decoded->methodName(), call.methodName());
    QVERIFY(decoded->arguments() == call.arguments());
}

void TestStandardCodec::malformedMethodCall_data()
{
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("empty") << QByteArray();
    // An int32 stands where the name belongs and a null follows as the argument, so the name's
    // type is the only thing wrong.
    QTest::newRow("name is no string") << QByteArray::fromHex("030100000000");
    // The name "hi" is complete but nothing follows. A call without arguments still has to carry
    // an explicit null.
    QTest::newRow("no argument") << QByteArray::fromHex("07026869");
    // The name "hi" and its null argument are complete; the extra ff alone must make the call
    // fail.
    QTest::newRow("trailing bytes") << QByteArray::fromHex("0702686900ff");
}

void TestStandardCodec::malformedMethodCall()
{
    QFETCH(QByteArray, message);
    QVERIFY(!StandardMethodCodec::decodeMethodCall(std::vector<uint8_t>(message.begin(), message.end())));
}

void TestStandardCodec::envelopesRoundTrip()
{
    const EncodableValue result(EncodableList{EncodableValue("POS80|USB001"), EncodableValue("Kitchen|")});
    const auto success = StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeSuccessEnvelope(result));
    QVERIFY(success);
    // std::get throws when the envelope decoded to an error, so this line checks the kind of reply
    // as well as its value.
    QVERIFY(std::get<EncodableValue>(*success) == result);

    const auto error = StandardMethodCodec::decodeEnvelope(
        StandardMethodCodec::encodeErrorEnvelope("PRINT_ERROR", "Spooler print failed", EncodableValue(false)));
    QVERIFY(error);
    const auto& failure = std::get<engine::MethodError>(*error);
    QCOMPARE(failure.code, std::string("PRINT_ERROR"));
    QCOMPARE(failure.message, std::string("Spooler print failed"));
    QVERIFY(failure.details == EncodableValue(false));
}

void TestStandardCodec::errorWithoutMessageTravelsAsNull()
{
    // An empty message is written as a null (00), not as a string of size zero (07 00). The reply
    // is the flag 01, the string "X" as 07 01 58, a null for the message and a null for the
    // details.
    const std::vector<uint8_t> reply = StandardMethodCodec::encodeErrorEnvelope("X", "", EncodableValue());
    QCOMPARE(hex(reply), QByteArray("01 07 01 58 00 00"));
    const auto decoded = StandardMethodCodec::decodeEnvelope(reply);
    QVERIFY(decoded);
    // The null comes back as an empty string, so a caller sees the same message that was passed
    // in.
    QCOMPARE(std::get<engine::MethodError>(*decoded).message, std::string());
}

void TestStandardCodec::malformedEnvelope_data()
{
    QTest::addColumn<QByteArray>("reply");

    // Only 00 for success and 01 for an error may open a reply; the null after the 02 is
    // well-formed.
    QTest::newRow("unknown flag") << QByteArray::fromHex("0200");
    QTest::newRow("success without value") << QByteArray::fromHex("00");
    QTest::newRow("success with trailing bytes") << QByteArray::fromHex("000000");
    // After the error flag comes a true (01) in place of the code, then two nulls for message and
    // details.
    QTest::newRow("error code is no string") << QByteArray::fromHex("01010000");
    // The code is "X", the message is the int32 1, and the last 00 is the details. The message may
    // be a string or a null but no other type.
    QTest::newRow("error message is a number") << QByteArray::fromHex("010701580301000000" "00");
    // The null here is the message, and nothing is left for the details, which are required even
    // when they are null.
    QTest::newRow("error without details") << QByteArray::fromHex("0107015800");
    QTest::newRow("error cut inside the code") << QByteArray::fromHex("01070558");
}

void TestStandardCodec::malformedEnvelope()
{
    QFETCH(QByteArray, reply);
    QVERIFY(!StandardMethodCodec::decodeEnvelope(std::vector<uint8_t>(reply.begin(), reply.end())));
}

// No application object is created, as these tests need neither an event loop nor a window.
QTEST_APPLESS_MAIN(TestStandardCodec)
#include "tst_standard_codec.moc"

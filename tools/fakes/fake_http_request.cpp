/*
 * Parses HTTP requests out of a byte buffer that grows as data arrives. takeHttpRequest starts
 * again from the front of the buffer on every call and removes bytes only once a whole request is
 * there, so no parsing state is kept between calls. The head is split first, because its headers
 * decide whether the body is read in chunks or by length. Bytes after a complete request stay in
 * the buffer for the next call.
 */
#include "fake_http_request.h"

namespace {

constexpr QByteArrayView kHeaderEnd = "\r\n\r\n";

QString decodeFormComponent(QByteArray component)
{
    // The plus signs go first: in "a%2Bb+c" the encoded plus must survive, giving "a+b c".
    // Decoding first would turn both into spaces.
    component.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(component));
}

// A chunked body read off the buffer from `start`: the body and the end of the request, or that
// more bytes are needed, or that the chunks are misshapen.
struct ChunkedBody
{
    enum class Status { Incomplete, Complete, Invalid };
    Status status = Status::Incomplete;
    QByteArray body;
    qsizetype end = 0;
};

ChunkedBody readChunkedBody(const QByteArray& buffer, qsizetype start)
{
    ChunkedBody chunked;
    qsizetype position = start;
    for (;;) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", position);
        // The size line has not fully arrived. The default status is Incomplete, and the partial
        // body collected so far is thrown away with it.
        if (lineEnd < 0)
            return chunked;
        // A size in hexadecimal, perhaps with extensions after ";".
        QByteArray sizeText = buffer.mid(position, lineEnd - position);
        if (const qsizetype extension = sizeText.indexOf(';'); extension >= 0)
            sizeText.truncate(extension);
        bool ok = false;
        const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return {.status = ChunkedBody::Status::Invalid};
        position = lineEnd + 2;
        // Without trailers the empty line follows at once and is 2 bytes long. With trailers the
        // search finds the line break ending the last trailer plus the empty line, 4 bytes
        // together. Both cases leave the end just past the request.
        if (size == 0) {
            // The last chunk, then trailer lines up to an empty one.
            const qsizetype trailerEnd = buffer.mid(position, 2) == "\r\n" ? position : buffer.indexOf("\r\n\r\n", position);
            if (trailerEnd < 0)
                return chunked;
            chunked.status = ChunkedBody::Status::Complete;
            chunked.end = trailerEnd + (trailerEnd == position ? 2 : 4);
            return chunked;
        }
        // Waits for the chunk's data and its closing line break together. A chunk of size 5 needs
        // 7 bytes from here.
        if (buffer.size() < position + size + 2)
            return chunked;
        if (buffer.mid(position + size, 2) != "\r\n")
            return {.status = ChunkedBody::Status::Invalid};
        chunked.body += buffer.mid(position, size);
        position += size + 2;
    }
}

// Still incomplete: the head is all there, and says whether the client waits for "100 Continue".
FakeHttpParse incomplete(const FakeHttpRequest& request)
{
    return {.status = FakeHttpParse::Status::Incomplete,
            .expectsContinue = request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0};
}

}  // namespace

QByteArray FakeHttpRequest::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    // When a header is repeated, the first one sent is returned.
    return {};
}

std::optional<QByteArray> FakeHttpRequest::bearerToken() const
{
    constexpr QByteArrayView kBearer = "Bearer ";
    const QByteArray authorization = header("Authorization");
    // The scheme is matched with exact case and one space, so "bearer x" counts as no token.
    if (!authorization.startsWith(kBearer))
        return std::nullopt;
    return authorization.mid(kBearer.size());
}

std::optional<QString> FakeHttpRequest::queryValue(QStringView key) const
{
    for (const auto& [name, value] : query) {
        if (name == key)
            return value;
    }
    // A key sent without "=" is found with a null string as its value, which differs from the
    // nullopt of an absent key.
    return std::nullopt;
}

bool FakeHttpRequest::keepAlive() const
{
    const QByteArray connection = header("Connection").toLower();
    // HTTP/1.0 closes unless the client asks to keep the connection, while later versions keep it
    // unless the client asks to close.
    if (version == "HTTP/1.0")
        return connection.contains("keep-alive");
    return !connection.contains("close");
}

QList<std::pair<QString, QString>> decodeQuery(QByteArrayView rawQuery)
{
    QList<std::pair<QString, QString>> items;
    if (rawQuery.isEmpty())
        return items;
    // Splitting comes before decoding, so an encoded "%26" inside a value does not cut it in two.
    for (const QByteArray& pair : rawQuery.toByteArray().split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        // Only the first "=" separates: "a=b=c" gives the name "a" and the value "b=c".
        if (equals < 0)
            items.append({decodeFormComponent(pair), QString()});
        else
            items.append({decodeFormComponent(pair.left(equals)), decodeFormComponent(pair.mid(equals + 1))});
    }
    return items;
}

FakeHttpParse takeHttpRequest(QByteArray& buffer)
{
    const qsizetype headerEnd = buffer.indexOf(kHeaderEnd);
    if (headerEnd < 0)
        return {};

    FakeHttpParse parse;
    // Invalid is the standing result from here on, so each early return below rejects the request
    // unless it says otherwise.
    parse.status = FakeHttpParse::Status::Invalid;
    FakeHttpRequest& request = parse.request;

    // Splitting at the line feed leaves a carriage return on the lines, which the trimming below
    // takes off.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return parse;
    request.method = requestLine[0];
    request.version = requestLine[2];

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Rejects a line with no colon as well as one with an empty name.
        if (colon <= 0)
            return parse;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    const qsizetype bodyStart = headerEnd + kHeaderEnd.size();
    const QByteArray transferEncoding = request.header("Transfer-Encoding");
    if (!transferEncoding.isEmpty()) {
        // The printing system's client streams a print job's document in chunks; no other coding
        // is understood.
        if (transferEncoding.compare("chunked", Qt::CaseInsensitive) != 0)
            return parse;
        const ChunkedBody chunked = readChunkedBody(buffer, bodyStart);
        if (chunked.status == ChunkedBody::Status::Invalid)
            return parse;
        if (chunked.status == ChunkedBody::Status::Incomplete)
            return incomplete(request);
        request.body = chunked.body;
        buffer.remove(0, chunked.end);
    } else {
        // With neither header present the body is taken to be empty, so the request is complete as
        // soon as its head is.
        qsizetype length = 0;
        if (const QByteArray value = request.header("Content-Length"); !value.isEmpty()) {
            bool ok = false;
            length = value.toLongLong(&ok);
            if (!ok || length < 0)
                return parse;
        }
        // Nothing has been removed yet, so the next call finds the same head again with more body
        // behind it.
        if (buffer.size() < bodyStart + length)
            return incomplete(request);
        request.body = buffer.mid(bodyStart, length);
        buffer.remove(0, bodyStart + length);
    }

    // The request line is a copy, so it outlives the removal of these bytes from the buffer.
    const QByteArray& target = requestLine[1];
    request.target = target;
    const qsizetype question = target.indexOf('?');
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(question < 0 ? target : target.left(question)));
    if (question >= 0)
        request.query = decodeQuery(QByteArrayView(target).sliced(question + 1));
    // Parsing with exceptions off yields a discarded value for a body that is not JSON, the same
    // value an empty body leaves in place.
    if (!request.body.isEmpty())
        request.json = nlohmann::ordered_json::parse(request.body.cbegin(), request.body.cend(), nullptr, false);

    parse.status = FakeHttpParse::Status::Complete;
    return parse;
}

#include "fake_http_request.h"

namespace {

constexpr QByteArrayView kHeaderEnd = "\r\n\r\n";

QString decodeFormComponent(QByteArray component)
{
    component.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(component));
}

}  // namespace

QByteArray FakeHttpRequest::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

std::optional<QString> FakeHttpRequest::queryValue(QStringView key) const
{
    for (const auto& [name, value] : query) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

bool FakeHttpRequest::keepAlive() const
{
    const QByteArray connection = header("Connection").toLower();
    if (version == "HTTP/1.0")
        return connection.contains("keep-alive");
    return !connection.contains("close");
}

QList<std::pair<QString, QString>> decodeQuery(QByteArrayView rawQuery)
{
    QList<std::pair<QString, QString>> items;
    if (rawQuery.isEmpty())
        return items;
    for (const QByteArray& pair : rawQuery.toByteArray().split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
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
    parse.status = FakeHttpParse::Status::Invalid;
    FakeHttpRequest& request = parse.request;

    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return parse;
    request.method = requestLine[0];
    request.version = requestLine[2];

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return parse;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // The kiosk sends whole bodies with a length; a chunked upload is not something it does.
    if (!request.header("Transfer-Encoding").isEmpty())
        return parse;

    qsizetype length = 0;
    if (const QByteArray value = request.header("Content-Length"); !value.isEmpty()) {
        bool ok = false;
        length = value.toLongLong(&ok);
        if (!ok || length < 0)
            return parse;
    }
    const qsizetype bodyStart = headerEnd + kHeaderEnd.size();
    if (buffer.size() < bodyStart + length)
        return {};

    request.body = buffer.mid(bodyStart, length);
    buffer.remove(0, bodyStart + length);

    const QByteArray& target = requestLine[1];
    request.target = target;
    const qsizetype question = target.indexOf('?');
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(question < 0 ? target : target.left(question)));
    if (question >= 0)
        request.query = decodeQuery(QByteArrayView(target).sliced(question + 1));
    if (!request.body.isEmpty())
        request.json = nlohmann::ordered_json::parse(request.body.cbegin(), request.body.cend(), nullptr, false);

    parse.status = FakeHttpParse::Status::Complete;
    return parse;
}

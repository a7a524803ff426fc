/*
 * Plays a print scheduler with a single printer: it answers IPP requests over HTTP and keeps the
 * printed documents in memory. Every POST reaches answer(), which parses the body, notes the
 * operation and replies. A job opens with createJob, gathers its data through sendDocument and
 * moves from m_openJobs to m_printed with the last piece, when jobPrinted is emitted. cancelJob
 * drops an open job instead.
 */
#include "fake_cups.h"

#include "ipp_message.h"

namespace {

// Operations (RFC 8011 and the scheduler's own) and status codes.
enum Operation : uint16_t {
    createJob = 0x0005,
    sendDocument = 0x0006,
    cancelJob = 0x0008,
    getPrinterAttributes = 0x000b,
    cupsGetDefault = 0x4001,
    cupsGetPrinters = 0x4002,
};
enum Status : uint16_t {
    successfulOk = 0x0000,
    clientErrorNotFound = 0x0406,
    serverErrorOperationNotSupported = 0x0501,
};
// printer-state "idle", job-state "pending", "canceled" and "completed".
constexpr int32_t kPrinterIdle = 3;
constexpr int32_t kJobPending = 3;
constexpr int32_t kJobCanceled = 7;
constexpr int32_t kJobCompleted = 9;
// printer-type: a local black-and-white printer; no fax bit, so the kiosk takes it as physical.
constexpr int32_t kPrinterType = 0x0004;

// HTTP status 200 goes out even for a refused operation, because IPP carries its own status inside
// the message.
FakeHttpReply ipp(const IppMessage& message)
{
    return {200, "application/ipp", message.serialize()};
}

}  // namespace

FakeCups::FakeCups(QString printerName, QObject* parent) : QObject(parent), m_printerName(std::move(printerName))
{
    // Requests go to "/" and to the printer's and the jobs' paths alike.
    m_server.route("POST", QStringLiteral("/"), [this](const FakeHttpRequest& request) { return answer(request); });
}

bool FakeCups::listen(quint16 port)
{
    return m_server.listen(port);
}

quint16 FakeCups::port() const
{
    return m_server.port();
}

QString FakeCups::errorString() const
{
    return m_server.errorString();
}

QString FakeCups::serverAddress() const
{
    // Contains the listening port, so ask for it only after listen() has succeeded.
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

QString FakeCups::printerName() const
{
    return m_printerName;
}

QList<FakeCups::Job> FakeCups::printed() const
{
    return m_printed;
}

QList<int> FakeCups::operations() const
{
    return m_operations;
}

QByteArray FakeCups::printerUri() const
{
    return "ipp://127.0.0.1:" + QByteArray::number(port()) + "/printers/" + m_printerName.toUtf8();
}

// The client writes "localhost" or the address it was given; the queue is known by its path.
bool FakeCups::namesThePrinter(const IppMessage& request) const
{
    return request.value("printer-uri").endsWith("/printers/" + m_printerName.toUtf8());
}

// Sends the same full set whatever attributes the request asked for.
void FakeCups::addPrinterAttributes(IppMessage& response) const
{
    const auto group = IppMessage::printerGroup;
    response.add(group, IppMessage::name, "printer-name", m_printerName.toUtf8());
    response.add(group, IppMessage::uri, "printer-uri-supported", printerUri());
    response.add(group, IppMessage::text, "printer-info", "Receipt printer of the demo");
    response.add(group, IppMessage::text, "printer-make-and-model", "Local Raw Printer");
    response.addNumber(group, IppMessage::enumeration, "printer-state", kPrinterIdle);
    response.add(group, IppMessage::keyword, "printer-state-reasons", "none");
    response.addNumber(group, IppMessage::boolean, "printer-is-accepting-jobs", 1);
    response.addNumber(group, IppMessage::enumeration, "printer-type", kPrinterType);
}

FakeHttpReply FakeCups::answer(const FakeHttpRequest& request)
{
    const std::optional<IppMessage> parsed = IppMessage::parse(request.body);
    if (!parsed)
        return {400, "text/plain", "Bad Request"};
    const IppMessage& message = *parsed;
    // Noted before the switch, so operations() also lists refused and unsupported requests, but
    // not bodies that failed to parse.
    m_operations.append(message.code);

    switch (message.code) {
    case cupsGetDefault:
    // With one printer, the default and the whole list are the same answer, and there is no
    // printer name to check.
    case cupsGetPrinters: {
        IppMessage response = message.response(successfulOk);
        addPrinterAttributes(response);
        return ipp(response);
    }
    case getPrinterAttributes: {
        if (!namesThePrinter(message))
            return ipp(message.response(clientErrorNotFound));
        IppMessage response = message.response(successfulOk);
        addPrinterAttributes(response);
        return ipp(response);
    }
    case createJob: {
        if (!namesThePrinter(message))
            return ipp(message.response(clientErrorNotFound));
        const int id = m_nextJobId++;
        // The job starts with an empty document and stays open until its last piece arrives or it
        // is cancelled.
        m_openJobs.insert(id, {id, QString::fromUtf8(message.value("job-name")), {}});
        return ipp(jobResponse(message, id, kJobPending));
    }
    case sendDocument: {
        // A missing job-id is looked up as 0 and refused like any other number that isn't open.
        const int id = message.number("job-id").value_or(0);
        if (!m_openJobs.contains(id))
            return ipp(message.response(clientErrorNotFound));
        Job& job = m_openJobs[id];
        // Appends, because a client may send a document in several requests: pieces of 3 and 5
        // bytes make a document of 8.
        job.document += message.data;
        // A missing last-document counts as false, so the job stays pending and waits for more.
        if (!message.number("last-document").value_or(0))
            return ipp(jobResponse(message, id, kJobPending));
        // take() removes the entry, so the reference above must not be used from here on. The job
        // is stored before the signal goes out, so a directly connected slot already finds it in
        // printed().
        const Job done = m_openJobs.take(id);
        m_printed.append(done);
        emit jobPrinted(done);
        return ipp(jobResponse(message, id, kJobCompleted));
    }
    case cancelJob: {
        const int id = message.number("job-id").value_or(0);
        // A printed job has left m_openJobs, so cancelling it gives "not found". Cancelling an
        // open one discards the data received so far.
        if (!m_openJobs.remove(id))
            return ipp(message.response(clientErrorNotFound));
        return ipp(jobResponse(message, id, kJobCanceled));
    }
    default:
        return ipp(message.response(serverErrorOperationNotSupported));
    }
}

// The caller passes the state in, since a printed or cancelled job is no longer in m_openJobs to
// be looked up.
IppMessage FakeCups::jobResponse(const IppMessage& request, int id, int32_t state) const
{
    IppMessage response = request.response(successfulOk);
    response.addNumber(IppMessage::jobGroup, IppMessage::integer, "job-id", id);
    response.add(IppMessage::jobGroup, IppMessage::uri, "job-uri",
                 "ipp://127.0.0.1:" + QByteArray::number(port()) + "/jobs/" + QByteArray::number(id));
    response.addNumber(IppMessage::jobGroup, IppMessage::enumeration, "job-state", state);
    return response;
}

#pragma once

#include "fake_http_server.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>

struct IppMessage;

// The printing system's scheduler as its client library meets it over IPP on loopback: a client
// pointed at it (CUPS_SERVER=127.0.0.1:<port>) lists one raw queue as the only and default printer,
// reads its attributes, and prints on it with Create-Job and Send-Document, as the kiosk's Linux
// printing does. The queue gives no device address, so the client always prints through the
// scheduler. Each job's document is kept whole, byte for byte; the program fake-cups runs it for
// the demo and writes every job as text.
class FakeCups : public QObject
{
    Q_OBJECT

public:
    struct Job
    {
        int id = 0;
        QString name;
        QByteArray document;
    };

    explicit FakeCups(QString printerName = QStringLiteral("Receipt_Printer"), QObject* parent = nullptr);

    // Port 0 takes a free port.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString errorString() const;
    // The value of CUPS_SERVER that points a client here: "127.0.0.1:<port>".
    QString serverAddress() const;
    QString printerName() const;

    // The jobs whose last document arrived, oldest first.
    QList<Job> printed() const;
    // The IPP operations received, by their code, oldest first.
    QList<int> operations() const;

signals:
    void jobPrinted(const FakeCups::Job& job);

private:
    FakeHttpReply answer(const FakeHttpRequest& request);
    QByteArray printerUri() const;
    bool namesThePrinter(const IppMessage& request) const;
    void addPrinterAttributes(IppMessage& response) const;
    IppMessage jobResponse(const IppMessage& request, int id, int32_t state) const;

    FakeHttpServer m_server;
    QString m_printerName;
    int m_nextJobId = 1;
    QHash<int, Job> m_openJobs;
    QList<Job> m_printed;
    QList<int> m_operations;
};

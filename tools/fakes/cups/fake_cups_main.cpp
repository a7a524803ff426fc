// fake-cups [--port N] [--out FILE]: the printing system's scheduler with one receipt printer, for
// the demo and for manual checks. A kiosk started with CUPS_SERVER set to the printed address
// prints its receipts here; each job is shown as text (the ESC/POS decoder's), and appended to FILE
// when given. Port 0 takes a free port; the chosen one is printed as "listening on 127.0.0.1:<port>".
#include "escpos_decoder.h"
#include "fake_cups.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// One job as the file keeps it: a heading line, then the receipt as the decoder reads it.
QString jobText(const FakeCups::Job& job)
{
    return QStringLiteral("===== job %1, \"%2\", %3 bytes, %4 =====\n%5\n")
        .arg(job.id)
        .arg(job.name)
        .arg(job.document.size())
        .arg(QDateTime::currentDateTime().toString(Qt::ISODate), decodeEscPosToText(job.document));
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("A printing system (IPP) with one receipt printer, on 127.0.0.1.");
    parser.addHelpOption();
    const QCommandLineOption portOption("port", "Port to listen on; 0 takes a free one.", "port", "0");
    const QCommandLineOption outOption("out", "File that every job is appended to, as text.", "file");
    parser.addOptions({portOption, outOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fputs("[FakeCups] --port takes a number from 0 to 65535\n", stderr);
        return 2;
    }

    FakeCups cups;
    if (!cups.listen(static_cast<quint16>(port))) {
        std::fprintf(stderr, "[FakeCups] cannot listen on 127.0.0.1:%u: %s\n", port, qPrintable(cups.errorString()));
        return 1;
    }
    const QString out = parser.value(outOption);
    QObject::connect(&cups, &FakeCups::jobPrinted, &app, [out](const FakeCups::Job& job) {
        const QString text = jobText(job);
        say(QStringLiteral("[FakeCups] ") + text);
        if (out.isEmpty())
            return;
        QFile file(out);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(text.toUtf8()) < 0)
            std::fprintf(stderr, "[FakeCups] cannot write to %s: %s\n", qPrintable(out), qPrintable(file.errorString()));
    });
    say(QStringLiteral("[FakeCups] printer: %1").arg(cups.printerName()));
    say(QStringLiteral("listening on %1").arg(cups.serverAddress()));
    return app.exec();
}

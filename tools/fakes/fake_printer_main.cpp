// fake-printer [--port N] [--behaviour print|refuse|stall|reset|never-read] [--out FILE]: a kitchen
// network printer for the demo and for manual checks; shows every ticket it receives as text, and
// appends it to FILE when given. Port 0 takes a free port; the chosen one is printed as
// "listening on 127.0.0.1:<port>".
#include "escpos_decoder.h"
#include "fake_network_printer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMap>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    // Output to a pipe is buffered in blocks, so without the flush a program waiting for the
    // "listening on" line might not see it while the event loop runs.
    std::fflush(stdout);
}

// The keys are the spellings the command line takes, matched exactly, and also the list that
// --behaviour is checked against.
const QMap<QString, FakeNetworkPrinter::Behaviour> behaviours{
    {QStringLiteral("print"), FakeNetworkPrinter::Behaviour::print},
    {QStringLiteral("refuse"), FakeNetworkPrinter::Behaviour::refuse},
    {QStringLiteral("stall"), FakeNetworkPrinter::Behaviour::stall},
    {QStringLiteral("reset"), FakeNetworkPrinter::Behaviour::reset},
    {QStringLiteral("never-read"), FakeNetworkPrinter::Behaviour::neverRead},
};

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("A kitchen network printer (raw TCP) on 127.0.0.1.");
    parser.addHelpOption();
    const QCommandLineOption portOption("port", "Port to listen on; 0 takes a free one.", "port", "9100");
    const QCommandLineOption behaviourOption("behaviour", "print, refuse, stall, reset or never-read.", "behaviour",
                                             "print");
    const QCommandLineOption outOption("out", "File that every ticket is appended to, as text.", "file");
    parser.addOptions({portOption, behaviourOption, outOption});
    // Ends the program by itself on --help or an unknown option, so the code below sees only
    // options that parsed.
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The range is checked before the cast to quint16, which would wrap: 70000 would become port
    // 4464. Text such as "abc" or "-1" already fails in toUInt.
    if (!portOk || port > 65535) {
        std::fputs("[FakePrinter] --port takes a number from 0 to 65535\n", stderr);
        return 2;
    }
    // Without this check value() would return a default Behaviour for an unknown name, which is
    // print.
    if (!behaviours.contains(parser.value(behaviourOption))) {
        std::fputs("[FakePrinter] --behaviour takes print, refuse, stall, reset or never-read\n", stderr);
        return 2;
    }

    FakeNetworkPrinter printer;
    // Listening comes before the behaviour is set, so a port that is taken ends the program with
    // 1, and port 0 has become a real number even when refuse then closes the server.
    if (!printer.listen(static_cast<quint16>(port))) {
        std::fprintf(stderr, "[FakePrinter] cannot listen on 127.0.0.1:%u: %s\n", port,
                     qPrintable(printer.errorString()));
        return 1;
    }
    printer.setBehaviour(behaviours.value(parser.value(behaviourOption)));
    const QString out = parser.value(outOption);
    QObject::connect(&printer, &FakeNetworkPrinter::ticketReceived, &app, [out](const QByteArray& bytes) {
        // The kiosk's "Connect" and "Check Printer Status" open a connection and send nothing.
        if (bytes.isEmpty()) {
            say(QStringLiteral("[FakePrinter] a connection closed without a ticket"));
            return;
        }
        // The ticket's text is filled in last, so a "%1" printed on a ticket stays as it is.
        say(QStringLiteral("[FakePrinter] ticket of %1 bytes:\n%2").arg(bytes.size()).arg(decodeEscPosToText(bytes)));
        if (out.isEmpty())
            return;
        // The file is opened for one ticket and closed when the handler returns, so it can be read
        // or moved between tickets.
        QFile file(out);
        const QString text = QStringLiteral("===== ticket of %1 bytes, %2 =====\n%3\n")
                                 .arg(bytes.size())
                                 .arg(QDateTime::currentDateTime().toString(Qt::ISODate), decodeEscPosToText(bytes));
        // A failed open skips the write; either failure is reported and the printer keeps running.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(text.toUtf8()) < 0)
            std::fprintf(stderr, "[FakePrinter] cannot write to %s: %s\n", qPrintable(out), qPrintable(file.errorString()));
    });
    say(QStringLiteral("listening on 127.0.0.1:%1").arg(printer.port()));
    return app.exec();
}

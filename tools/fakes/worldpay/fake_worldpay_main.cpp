// fake-worldpay [--port N] [--sale approve|decline|wait-for-cancel]: Worldpay's cloud payment
// service for the demo and for manual checks, over TLS with the build's test authority. The kiosk
// reaches it with KIOSK_WORLDPAY_URL set to the printed address and KIOSK_EXTRA_CA to the test
// authority. Registrations and refreshes get fresh licence keys; sales follow --sale.
#include "fake_tls.h"
#include "fake_worldpay.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMap>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

const QMap<QString, FakeWorldpayTimeline> sales{
    {QStringLiteral("approve"), FakeWorldpayTimelines::approvedSale()},
    {QStringLiteral("decline"), FakeWorldpayTimelines::declinedSale()},
    {QStringLiteral("wait-for-cancel"), FakeWorldpayTimelines::saleWaitingForCard()},
};

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Worldpay's cloud payment service (STOMP over a secure WebSocket) on 127.0.0.1.");
    parser.addHelpOption();
    const QCommandLineOption portOption("port", "Port to listen on; 0 takes a free one.", "port", "0");
    const QCommandLineOption saleOption("sale", "approve, decline or wait-for-cancel.", "sale", "approve");
    parser.addOptions({portOption, saleOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fputs("[FakeWorldpay] --port takes a number from 0 to 65535\n", stderr);
        return 2;
    }
    if (!sales.contains(parser.value(saleOption))) {
        std::fputs("[FakeWorldpay] --sale takes approve, decline or wait-for-cancel\n", stderr);
        return 2;
    }

    FakeWorldpay worldpay;
    if (!worldpay.listen(static_cast<quint16>(port))) {
        std::fprintf(stderr, "[FakeWorldpay] cannot listen on 127.0.0.1:%u: %s\n", port, qPrintable(worldpay.errorString()));
        return 1;
    }
    worldpay.setTimeline(FakeWorldpay::Exchange::sale, sales.value(parser.value(saleOption)));
    QObject::connect(&worldpay, &FakeWorldpay::frameReceived, &app, [&worldpay](int index, const QString& command) {
        say(QStringLiteral("[FakeWorldpay] connection %1 ← %2").arg(index).arg(command));
        for (const QString& violation : worldpay.violations())
            say(QStringLiteral("[FakeWorldpay] refused: ") + violation);
        worldpay.clearViolations();
    });
    say(QStringLiteral("listening on %1 (test authority %2)").arg(worldpay.url().toString(), FakeTls::authorityPath()));
    return app.exec();
}

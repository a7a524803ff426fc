// fake-backend [--port N] [--store DIR] [--state DIR] [--hostile SEED] [--card-payments]
// [--teya-state DIR]: the fake backend with the demo shop, for the demo and for manual checks.
// Port 0 takes a free port; the chosen one is printed as "listening on <origin>". With --state the
// backend keeps its enrolments, orders, order logs and item changes in that folder, and finds them
// there when started again. With --card-payments the shop takes cards too: the fake Worldpay, Teya
// and Dojo run beside it, and each "export NAME=value" line printed points a kiosk at them; with
// --teya-state the fake Teya keeps the kiosk's sign-ins in that folder, so a kiosk set up on Teya
// still pays there after both are started again.
#include "demo_card_providers.h"
#include "fake_backend.h"
#include "fake_backend_state_folder.h"
#include "fake_teya_state_folder.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <stdexcept>

namespace {

// stdout is often a file here (the run script reads it), so every line is flushed at once.
void say(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("The kiosk backend with the demo shop, on 127.0.0.1.");
    parser.addHelpOption();
    const QCommandLineOption portOption("port", "Port to listen on; 0 takes a free one.", "port", "0");
    const QCommandLineOption storeOption("store", "Folder of the demo shop.", "folder", KIOSK_DEMO_STORE_DIR);
    const QCommandLineOption stateOption("state", "Folder that keeps the backend's state across runs.", "folder");
    const QCommandLineOption hostileOption("hostile", "Change half of the replies as a hostile backend would, by this seed.",
                                           "seed");
    const QCommandLineOption cardOption("card-payments", "Take cards too, on the fake Worldpay, Teya and Dojo.");
    const QCommandLineOption teyaStateOption("teya-state", "Folder that keeps the fake Teya's sign-ins across runs.", "folder");
    parser.addOptions({portOption, storeOption, stateOption, hostileOption, cardOption, teyaStateOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fputs("[FakeBackend] --port takes a number from 0 to 65535\n", stderr);
        return 2;
    }

    DemoStore store;
    try {
        store = DemoStore::load(parser.value(storeOption));
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    bool seedOk = true;
    const uint seed = parser.isSet(hostileOption) ? parser.value(hostileOption).toUInt(&seedOk) : 0;
    if (!seedOk) {
        std::fputs("[FakeBackend] --hostile takes a number\n", stderr);
        return 2;
    }

    FakeBackend backend(std::move(store));
    if (parser.isSet(stateOption)) {
        try {
            FakeBackendStateFolder::keep(backend, parser.value(stateOption));
        } catch (const std::runtime_error& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
    }
    if (parser.isSet(hostileOption))
        backend.setHostile(seed);
    DemoCardProviders providers;
    if (parser.isSet(cardOption)) {
        if (parser.isSet(teyaStateOption)) {
            try {
                FakeTeyaStateFolder::keep(providers.teya(), parser.value(teyaStateOption));
            } catch (const std::runtime_error& error) {
                std::fprintf(stderr, "%s\n", error.what());
                return 1;
            }
            say(QStringLiteral("[FakeBackend] Teya sign-ins kept in %1")
                    .arg(FakeTeyaStateFolder::stateFile(parser.value(teyaStateOption))));
        }
        if (!providers.listen()) {
            std::fputs("[FakeBackend] the fake card providers cannot listen\n", stderr);
            return 1;
        }
        providers.offerTo(backend);
        for (const QString& line : providers.environment())
            say(QStringLiteral("export ") + line);
    }
    if (!backend.listen(static_cast<quint16>(port))) {
        std::fprintf(stderr, "[FakeBackend] cannot listen on 127.0.0.1:%u: %s\n", port,
                     qPrintable(backend.server().errorString()));
        return 1;
    }
    QObject::connect(&backend.server(), &FakeHttpServer::requestReceived, &app, [](const FakeHttpRequest& request) {
        say(QStringLiteral("[FakeBackend] %1 %2").arg(QString::fromLatin1(request.method), request.path));
    });
    QObject::connect(&backend, &FakeBackend::orderPlaced, &app, [](const QString& number, int itemCount, double total) {
        const QString order = number.isEmpty() ? QStringLiteral("order placed without a number")
                                                : QStringLiteral("order %1 placed").arg(number);
        say(QStringLiteral("[FakeBackend] %1 (%2 items, total %3)").arg(order).arg(itemCount).arg(total, 0, 'f', 2));
    });

    const auto& branch = backend.store().config["branch"];
    say(QStringLiteral("[FakeBackend] demo shop: %1 (%2)")
            .arg(QString::fromStdString(branch.value("name", std::string())), backend.store().folder));
    say(QStringLiteral("[FakeBackend] activation code: %1").arg(backend.store().activationCode));
    if (parser.isSet(stateOption))
        say(QStringLiteral("[FakeBackend] state kept in %1 (%2 enrolled kiosks, %3 orders)")
                .arg(FakeBackendStateFolder::stateFile(parser.value(stateOption)))
                .arg(backend.savedState()["enrolled_devices"].size())
                .arg(backend.placedOrders().size()));
    say(QStringLiteral("listening on %1").arg(backend.origin().toString()));
    return app.exec();
}

// Prints what the kiosk core costs on this machine: applying the demo shop's configuration, and one
// protected save of a session that holds it. Figures are medians of many runs.
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

template <typename Run>
double medianMicroseconds(int runs, Run run)
{
    std::vector<double> times;
    times.reserve(size_t(runs));
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        run(i);
        times.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[size_t(runs / 2)];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QFile file(QStringLiteral(KIOSK_DEMO_CONFIG));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", KIOSK_DEMO_CONFIG);
        return 1;
    }
    Json data = Json::parse(file.readAll().toStdString());
    data["token"] = "bench-token";
    const Json reply = {{"success", true}, {"data", data}};

    const double apply = medianMicroseconds(5000, [&](int) { KioskConfig::initialize(reply); });
    std::printf("apply configuration: median %.1f us over 5000 runs\n", apply);

    QTemporaryDir root;
    qputenv("PUBLIC", root.path().toUtf8());
    Json session = {{"data", data}, {"device_id", "KIOSK-0001-0002-0003-0004"},
                    {"printer", {{"ip", "192.168.1.50"}, {"port", "9100"}, {"enabled", true}, {"windows_printer_name", ""}}}};
    const double save = medianMicroseconds(300, [&](int i) {
        session["guest_ref"] = "G-" + std::to_string(i);
        QCoro::waitFor(KioskStorage::save(session));
    });
    std::printf("protected session save (%zu bytes of JSON): median %.1f us over 300 runs\n", session.dump().size(), save);
    return 0;
}

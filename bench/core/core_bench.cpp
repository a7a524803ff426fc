// Prints what the kiosk core costs on this machine: applying the demo shop's configuration, and one
// protected save of a session that holds it (medians of many runs), and the memory a reply whose
// body never ends takes before it is cut at the limit.
#include "core/backend/http_exchange.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"

#include "streaming_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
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

// The process's peak resident memory so far, in megabytes.
double peakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

// A peer on its own thread sends a JSON reply without end, as fast as loopback takes it.
void endlessReply()
{
    const double before = peakMb();
    StreamingPeer peer(-1);
    std::optional<HttpResponse> response;
    QEventLoop loop;
    const auto exchange = [&]() -> QCoro::Task<> {
        try {
            response = co_await httpExchange(QNetworkRequest(peer.url()), "GET", {}, std::chrono::seconds(60));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "the endless reply failed: %s\n", error.what());
        }
        loop.quit();
    };
    QCoro::Task<> running = exchange();
    loop.exec();
    std::printf("a reply that never ends: %s after %.1f MB sent (the limit is %.1f MB); the peak memory grew by %.1f MB\n",
                response && response->overLimit ? "cut" : "NOT cut", double(peer.bodySent()) / (1024 * 1024),
                double(reply_limits::json) / (1024 * 1024), peakMb() - before);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    endlessReply();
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

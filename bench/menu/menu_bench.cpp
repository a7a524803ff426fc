// Prints what the menu costs on this machine with the demo shop: reading a page of 100 items into
// product records (the menu screen's page size), and how many requests the pre-cache makes per
// minute against the fake backend over loopback, with the time of one whole run.
#include "core/session/kiosk_storage.h"
#include "ordering/menu_product.h"
#include "ordering/menu_cache_service.h"
#include "core/base/clock.h"

#include "fake_backend.h"
#include "fake_menu.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kParseRuns = 500;
constexpr int kKioskMinutes = 5;
// One kiosk minute passes in one real second.
constexpr double kTimeScale = 60;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void parseTime(const DemoStore& store)
{
    FakeMenu::PageQuery query;
    query.categoryId = QStringLiteral("19");
    query.perPage = 100;
    const Json items = FakeMenu::categoryPage(store, query).value()["items"];

    std::vector<double> micros;
    QElapsedTimer timer;
    qsizetype parsed = 0;
    for (int run = 0; run < kParseRuns; ++run) {
        timer.start();
        parsed = parseMenuProducts(items).size();
        micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    std::printf("parse a page of %zu items (%lld products, %zu bytes of JSON): median %.1f us over %d runs\n",
                items.size(), static_cast<long long>(parsed), items.dump().size(), median(micros), kParseRuns);
}

void requestsPerMinute(const DemoStore& store)
{
    FakeBackend backend(store);
    if (!backend.listen())
        throw std::runtime_error("[Bench] the fake backend cannot listen");
    qputenv("KIOSK_BACKEND_URL", backend.origin().toString().toUtf8());
    const QString token = backend.activate(QStringLiteral("bench-device"));
    QCoro::waitFor(KioskStorage::save({{"data", {{"token", token.toStdString()}}}}));

    // One run alone, in real time.
    MenuCacheService* cache = MenuCacheService::instance();
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(cache->_fetchAll());
    const qint64 runMs = timer.elapsed();
    const qsizetype perRun = backend.requestsTo(QStringLiteral("menu/category-items")).size();
    std::printf("one pre-cache run: %lld requests in %lld ms (%lld cached pages)\n", static_cast<long long>(perRun),
                static_cast<long long>(runMs), static_cast<long long>(cache->keys().size()));

    // The service as the kiosk runs it: a run now and one per minute.
    cache->clearAll();
    backend.server().clearJournal();
    Clock::setTimeScale(kTimeScale);
    cache->start();
    QEventLoop wait;
    // Half a minute short of the last tick, so the window holds exactly kKioskMinutes runs.
    const auto window = std::chrono::minutes(kKioskMinutes) - std::chrono::seconds(30);
    QTimer::singleShot(Clock::realMs(window), &wait, &QEventLoop::quit);
    wait.exec();
    cache->stop();
    const qsizetype total = backend.requestsTo(QStringLiteral("menu/category-items")).size();
    std::printf("pre-cache over %d kiosk minutes: %lld requests, %.1f requests per minute\n", kKioskMinutes,
                static_cast<long long>(total), double(total) / kKioskMinutes);
    cache->clearAll();
    Clock::reset();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The pre-cache logs every page; the figures are what matters here.
    QLoggingCategory::setFilterRules(QStringLiteral("default.info=false"));
    QTemporaryDir root;
    qputenv("PUBLIC", root.path().toUtf8());
    try {
        const DemoStore store = DemoStore::load(QStringLiteral(KIOSK_DEMO_STORE_DIR));
        std::printf("demo shop: %zu categories, %zu products\n", store.categories.size(), store.products.size());
        parseTime(store);
        requestsPerMinute(store);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

#pragma once

#include "demo_products.h"

#include "fake_backend.h"
#include "features/product/product_options_sheet.h"
#include "shell/inactivity_service.h"
#include "shell/navigator.h"
#include "shell/qml_registration.h"
#include "touch_view.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The product sheets in the root view, offscreen at the kiosk's size over a backdrop screen, with
// the demo shop's pictures served by the fake backend. The view tests of the sheets derive from it.
class ProductSheetView
{
protected:
    QTemporaryDir cacheHome;
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<QQuickView> view;
    Navigator* nav = Navigator::instance();

    std::optional<CartItem> result;
    bool done = false;
    QCoro::Task<> sheetTask;

    // From initTestCase: the backend, the kiosk's types and fonts, and the root view.
    void showRootView()
    {
        QVERIFY(cacheHome.isValid());
        qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());
        backend = std::make_unique<FakeBackend>(
            DemoStore::load(qEnvironmentVariable("KIOSK_SOURCE_DIR") + QStringLiteral("/tools/demo-store")));
        QVERIFY(backend->listen());
        qputenv("KIOSK_BACKEND_URL", backend->origin().toString().toUtf8());

        registerKioskQmlTypes();
        touch_view::loadKioskFonts();
        view = touch_view::showRootView({1080, 1920});
        QVERIFY(view);
    }

    // From init: the kiosk's size and the backdrop screen alone.
    void showBackdrop()
    {
        view->resize(1080, 1920);
        nav->replaceAll({QStringLiteral("Menu Screen"),
                         QUrl::fromLocalFile(qEnvironmentVariable("KIOSK_SOURCE_DIR")
                                             + QStringLiteral("/tests/app/features/product/Backdrop.qml"))});
    }

    // From cleanup.
    void stopIdleTimer() { InactivityService::instance()->stop(); }

    QQuickItem* item(const QString& name) const { return touch_view::visibleItem(view->rootObject(), name); }

    QString textOf(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<%1 not shown>").arg(name);
    }

    bool flag(const QString& name, const char* property) const
    {
        QQuickItem* found = item(name);
        return found && found->property(property).toBool();
    }

    // The sheet is shown and has finished sliding in.
    void waitShown(const QString& sheet)
    {
        QTRY_VERIFY(item(sheet));
        QTRY_COMPARE(item(sheet)->property("progress").toDouble(), 1.0);
    }

    void openProduct(ProductOptionsSheetInputs inputs)
    {
        result.reset();
        done = false;
        sheetTask = openSheet(std::move(inputs), result, done);
        waitShown(QStringLiteral("productOptionsSheet"));
    }

    // Scrolls the list so that the item is on screen.
    void bringIntoView(const QString& list, QQuickItem* target) { item_tree::scrollIntoView(item(list), target); }

private:
    static QCoro::Task<> openSheet(ProductOptionsSheetInputs inputs, std::optional<CartItem>& result, bool& done)
    {
        result = co_await ProductOptionsSheetState::open(std::move(inputs));
        done = true;
    }
};

/*
 * Checks that the saved card terminal lives under one key of the kiosk's stored session, with a
 * separate key in test mode, and that saving or clearing it leaves the other keys alone. The tests
 * write through DojoTerminalStore or KioskStorage and mostly read the whole session back with
 * session(), so a key that should be absent is checked too. The mode is a static flag, so init()
 * and cleanup() both set it back to live.
 */
#include "await_task.h"
#include "core/session/kiosk_storage.h"
#include "json_compare.h"
#include "payments/dojo/dojo_terminal_store.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const Json kTerminal = {{"terminalId", "T1"}, {"tid", "21000001"}, {"name", "Front counter"}};

std::optional<Json> session()
{
    return awaitTask(KioskStorage::load());
}

}  // namespace

class TestDojoTerminalStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        qputenv("PUBLIC", m_root->path().toUtf8());
        KioskStorage::testMode = false;
    }

    void cleanup()
    {
        awaitTask(KioskStorage::clear());
        KioskStorage::testMode = false;
    }

    void keyFollowsTestMode()
    {
        KioskStorage::testMode = true;
        awaitTask(DojoTerminalStore::save(kTerminal));
        COMPARE_JSON(awaitTask(DojoTerminalStore::load()), kTerminal);
        QVERIFY(session()->contains("dojo_terminal_test"));
        QVERIFY(!session()->contains("dojo_terminal"));

        // The test terminal must not show in live mode. The mode then goes back to test before
        // clear(), so that clear() removes the key that was written; an empty object is left.
        KioskStorage::testMode = false;
        COMPARE_JSON(awaitTask(DojoTerminalStore::load()), std::nullopt);
        KioskStorage::testMode = true;
        awaitTask(DojoTerminalStore::clear());
        COMPARE_JSON(session(), Json::object());
    }

    void valueThatIsNoObjectIsNoTerminal()
    {
        // The array holds a valid terminal, yet load() gives nothing: only an object counts.
        awaitTask(KioskStorage::save({{"dojo_terminal", Json::array({kTerminal})}}));
        COMPARE_JSON(awaitTask(DojoTerminalStore::load()), std::nullopt);
    }

    // Changes go through the store's one queue: none loses another's keys, and they apply in order.
    void changesKeepTheOtherKeysAndTheirOrder()
    {
        awaitTask(KioskStorage::save({{"guest_ref", "G1"}, {"dojo_terminal", {{"terminalId", "OLD"}}}}));

        // All three changes start before the first is awaited, so they overlap. G2 and T1 must
        // both survive.
        QCoro::Task<> first = DojoTerminalStore::save({{"terminalId", "T0"}});
        QCoro::Task<> guest = KioskStorage::saveGuestRef(QStringLiteral("G2"));
        QCoro::Task<> second = DojoTerminalStore::save(kTerminal);
        awaitTask(std::move(first));
        awaitTask(std::move(guest));
        awaitTask(std::move(second));

        COMPARE_JSON(session(), Json({{"guest_ref", "G2"}, {"dojo_terminal", kTerminal}}));
        awaitTask(DojoTerminalStore::clear());
        COMPARE_JSON(session(), Json({{"guest_ref", "G2"}}));
    }
};

QTEST_GUILESS_MAIN(TestDojoTerminalStore)
#include "tst_dojo_terminal_store.moc"

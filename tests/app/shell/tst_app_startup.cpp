#include "core/config/app_version.h"
#include "shell/startup_error.h"
#include "shell/app_startup.h"
#include "platform/autostart.h"
#include "platform/kiosk_start_entry.h"
#include "ui/media/media_player.h"

#include "host/version_block.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <clocale>
#include <memory>

namespace {

// This program plays the host: the app reads the block it exports.
const char* g_productVersion = nullptr;

}  // namespace

extern "C" Q_DECL_EXPORT const KioskVersionBlock* kiosk_host_version_block(void)
{
    static KioskVersionBlock block{};
    block.productVersion = g_productVersion;
    return &block;
}

// The start-up steps that touch the platform: the fonts, the app version, the autostart entry, the
// media player.
class TestAppStartup : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> config;

    QString autostartEntry() const
    {
        QFile entry(config->filePath(QStringLiteral("autostart/VelmoysKiosk.desktop")));
        return entry.open(QIODevice::ReadOnly) ? QString::fromUtf8(entry.readAll()) : QString();
    }

private slots:
    void init()
    {
        config = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", config->path().toUtf8());
    }

    // The faces come from the resources' own bytes; each weight the screens ask for finds its face.
    void everyWeightFindsItsFace_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("style");
        QTest::newRow("regular") << int(QFont::Normal) << "Regular";
        QTest::newRow("medium") << int(QFont::Medium) << "Medium";
        QTest::newRow("semibold") << int(QFont::DemiBold) << "SemiBold";
        QTest::newRow("bold") << int(QFont::Bold) << "Bold";
        QTest::newRow("extrabold") << int(QFont::ExtraBold) << "ExtraBold";
    }

    void everyWeightFindsItsFace()
    {
        QFETCH(int, weight);
        QFETCH(QString, style);
        loadFonts();
        QFont font(QStringLiteral("Montserrat"));
        font.setWeight(QFont::Weight(weight));
        const QFontInfo face(font);
        QCOMPARE(face.family(), QStringLiteral("Montserrat"));
        QCOMPARE(face.styleName(), style);
    }

    void theVersionIsTheProductVersionUpToItsPlus_data()
    {
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<QString>("version");
        QTest::newRow("version and build") << QByteArray("1.2.0+2020") << "1.2.0";
        QTest::newRow("no build number") << QByteArray("3.0.1") << "3.0.1";
        QTest::newRow("empty: kept") << QByteArray("") << "3.0.1";
        QTest::newRow("only a build number: kept") << QByteArray("+77") << "3.0.1";
    }

    void theVersionIsTheProductVersionUpToItsPlus()
    {
        QFETCH(QByteArray, product);
        QFETCH(QString, version);
        g_productVersion = product.constData();
        readAppVersion();
        QCOMPARE(appVersion(), version);
    }

    void withoutAVersionBlockThePlaceholderStays()
    {
        g_productVersion = nullptr;
        const QString before = appVersion();
        readAppVersion();
        QCOMPARE(appVersion(), before);
        QVERIFY(!appVersion().isEmpty());
    }

    // Run by itself, or by a start program that a kiosk run from the build put beside this
    // program's folder: either way the entry names this program last.
    void theAutostartEntryStartsThisProgram()
    {
        startReportingAndAutostart();
        const QString entry = autostartEntry();
        QVERIFY(entry.startsWith(QLatin1String("[Desktop Entry]\n")));
        QVERIFY(entry.contains(QLatin1String("\nName=VelmoysKiosk\n")));
        const QStringList lines = entry.split(u'\n');
        const auto exec = std::find_if(lines.begin(), lines.end(),
                                       [](const QString& line) { return line.startsWith(QLatin1String("Exec=")); });
        QVERIFY(exec != lines.end());
        QVERIFY2(exec->endsWith(QStringLiteral("\"%1\"").arg(QCoreApplication::applicationFilePath())), qPrintable(*exec));
    }

    // The entry runs the start program from beside the installation, put there from the
    // installation when the copy there differs, no update is under way and the new one runs: a
    // power cut mid-update may leave no installation folder to start a program from, and a new
    // version's start program must not replace one that works before that version is kept. The
    // entry falls back to the host should the start program not run.
    void theAutostartEntryRunsTheStartProgramBesideTheInstallation_data()
    {
        QTest::addColumn<QByteArray>("installed");  // the installation's start program; empty: none, "<empty>": an empty file
        QTest::addColumn<QByteArray>("beside");     // what is beside the installation; empty: nothing, "<folder>": a folder
        QTest::addColumn<bool>("updateUnderWay");   // an update journal beside the installation
        QTest::addColumn<QByteArray>("besideAfter");
        QTest::addColumn<bool>("runsTheStartProgram");
        QTest::addColumn<bool>("warned");

        // They settle the record their check gives them as a start does.
        const QByteArray start1 = "#!/bin/sh\n# start 1\n[ \"$1\" != --check ] || rm \"$2.update\"\n";
        const QByteArray start2 = "#!/bin/sh\n# start 2\n[ \"$1\" != --check ] || rm \"$2.update\"\n";
        const QByteArray failing = "#!/bin/sh\nexit 1\n";
        QTest::newRow("first start: put beside") << start2 << QByteArray() << false << start2 << true << false;
        QTest::newRow("an update brought a new one: replaced") << start2 << start1 << false << start2 << true << false;
        QTest::newRow("the same one: kept") << start2 << start2 << false << start2 << true << false;
        QTest::newRow("none in the installation: the one beside runs") << QByteArray() << start1 << false << start1 << true << false;
        QTest::newRow("none anywhere: the host itself") << QByteArray() << QByteArray() << false << QByteArray() << false << false;
        QTest::newRow("cannot be put there: the host itself")
            << start2 << QByteArray("<folder>") << false << QByteArray("<folder>") << false << true;
        QTest::newRow("the new one fails its check: the previous one stays") << failing << start1 << false << start1 << true << true;
        QTest::newRow("the new one answers its check without doing it: the previous one stays")
            << QByteArray("#!/bin/sh\nexit 0\n") << start1 << false << start1 << true << true;
        QTest::newRow("an empty new one: the previous one stays") << QByteArray("<empty>") << start1 << false << start1 << true << true;
        QTest::newRow("the new version is on trial: the previous one stays") << start2 << start1 << true << start1 << true << false;
    }

    void theAutostartEntryRunsTheStartProgramBesideTheInstallation()
    {
        QFETCH(QByteArray, installed);
        QFETCH(QByteArray, beside);
        QFETCH(bool, updateUnderWay);
        QFETCH(QByteArray, besideAfter);
        QFETCH(bool, runsTheStartProgram);
        QFETCH(bool, warned);

        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("Fish & Chips 100%")));
        const QString host = root.filePath(QStringLiteral("Fish & Chips 100%/tavrello"));
        const QString besidePath = root.filePath(QStringLiteral("kiosk-start"));
        const auto put = [](const QString& path, const QByteArray& bytes) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
                   && file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        };
        if (!installed.isEmpty())
            QVERIFY(put(root.filePath(QStringLiteral("Fish & Chips 100%/kiosk-start")), installed == "<empty>" ? QByteArray() : installed));
        if (beside == "<folder>")
            QVERIFY(QDir(root.path()).mkpath(QStringLiteral("kiosk-start/x")));
        else if (!beside.isEmpty())
            QVERIFY(put(besidePath, beside));
        if (updateUnderWay)
            QVERIFY(put(root.filePath(QStringLiteral("Fish & Chips 100%.update")), "TAVRELLO-UPDATE-JOURNAL 2\nphase trial\n"));

        QStringList warnings;
        const auto warn = [&warnings](const std::string& problem) { warnings << QString::fromStdString(problem); };
        QVERIFY(!kiosk_start_entry::write(host.toStdString(), warn));

        QVERIFY2(!warnings.isEmpty() == warned, qPrintable(warnings.join(u'\n')));
        QFile besideFile(besidePath);
        if (besideAfter == "<folder>")
            QVERIFY(QFileInfo(besidePath).isDir());
        else if (besideAfter.isEmpty())
            QVERIFY(!besideFile.exists());
        else {
            QVERIFY(besideFile.open(QIODevice::ReadOnly));
            QCOMPARE(besideFile.readAll(), besideAfter);
            // It stays a program.
            QVERIFY(besideFile.permissions() & QFileDevice::ExeOwner);
        }
        // With the start program: through the shell, which starts the host when it fails.
        QString exec = runsTheStartProgram
                           ? QStringLiteral("Exec=\"/bin/sh\" \"-c\" \"[ -s \\\\\"\\\\$1\\\\\" ] && \\\\\"\\\\$@\\\\\" || exec \\\\\"\\\\$0\\\\\"\" "
                                            "\"%2\" \"%1\" \"--program\" \"%2\"\n")
                                 .arg(besidePath, host)
                           : QStringLiteral("Exec=\"%1\"\n").arg(host);
        // The entry's own escape of a per cent sign.
        exec.replace(u'%', QStringLiteral("%%"));
        QVERIFY2(autostartEntry().contains(exec), qPrintable(autostartEntry() + u'\n' + exec));
    }

    void reservedCharactersOfThePathAreEscaped()
    {
        QVERIFY(!Autostart::write(R"(/opt/my "kiosk"/$HOME\bin/100%)", {}));
        QVERIFY(autostartEntry().contains(QLatin1String(R"(Exec="/opt/my \\"kiosk\\"/\\$HOME\\\\bin/100%%")")));
    }

    void aFailureIsLoggedAndTheStartUpGoesOn()
    {
        // A file where the autostart folder should be.
        QFile blocker(config->filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to set autostart registry key\\. Exit code: \\d+, Error: .+")));
        startReportingAndAutostart();
        QVERIFY(blocker.remove());
    }

    void theMediaPlayerStartsUnderAnotherNumericLocale()
    {
        std::setlocale(LC_NUMERIC, "C.UTF-8");
        MediaPlayer::initialize();
    }
};

QTEST_MAIN(TestAppStartup)
#include "tst_app_startup.moc"

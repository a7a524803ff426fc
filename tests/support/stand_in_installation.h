#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <csignal>
#include <utility>

// A copy of a small installation for the update tests: a stand-in host program that writes its
// version and its current folder into a report file each time it starts (and its process id into
// the report's ".pids" twin), and the real updater and start program beside it. The report's path
// reaches the host through KIOSK_STAND_IN_REPORT, which the updater passes on.
struct StandInInstallation {
    // How the stand-in host behaves once started. A healthy one leaves the first-screen mark the
    // updater asked for (when it asked) and exits, as a test needs no host left running; one that
    // waits does the same once the test lets it (the report's ".go" twin).
    enum class Host { Healthy, ExitsAtOnce, NeverDrawsItsFirstScreen, NotStartable, WaitsToDraw };

    QTemporaryDir root;
    QString folder;
    QString program;
    QString report;

    // The installation at root/<name> with the host of that version.
    bool create(const QString& name, const QString& version)
    {
        if (!root.isValid())
            return false;
        folder = root.filePath(name);
        program = QDir(folder).filePath(QStringLiteral("tavrello"));
        report = root.filePath(QStringLiteral("starts.txt"));
        qputenv("KIOSK_STAND_IN_REPORT", report.toUtf8());
        return writeProgramFolder(folder, version);
    }

    // A program folder of that version, as a package holds it: the host, its data, a file only this
    // version has, and the updater and the start program.
    static bool writeProgramFolder(const QString& path, const QString& version, Host behaviour = Host::Healthy)
    {
        QDir dir(path);
        if (!dir.mkpath(QStringLiteral("data")))
            return false;
        for (const auto& [program, built] : {std::pair{QStringLiteral("kiosk-updater"), QStringLiteral(KIOSK_UPDATER_FILE)},
                                             std::pair{QStringLiteral("kiosk-start"), QStringLiteral(KIOSK_START_FILE)}}) {
            if (!dir.exists(program) && !QFile::copy(built, dir.filePath(program)))
                return false;
        }
        QFile host(dir.filePath(QStringLiteral("tavrello")));
        if (!host.open(QIODevice::WriteOnly))
            return false;
        host.write("#!/bin/sh\necho $$ >> \"$KIOSK_STAND_IN_REPORT.pids\"\n");
        host.write("printf '%s %s\\n' '" + version.toUtf8() + "' \"$(pwd -P)\" >> \"$KIOSK_STAND_IN_REPORT\"\n");
        if (behaviour == Host::WaitsToDraw)
            host.write("while [ ! -e \"$KIOSK_STAND_IN_REPORT.go\" ]; do sleep 0.05; done\n");
        if (behaviour == Host::Healthy || behaviour == Host::WaitsToDraw)
            host.write("[ -z \"$KIOSK_HEALTH_MARK\" ] || : > \"$KIOSK_HEALTH_MARK\"\n");
        else if (behaviour == Host::NeverDrawsItsFirstScreen)
            host.write("exec sleep 600\n");
        host.close();
        if (behaviour != Host::NotStartable)
            host.setPermissions(host.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
        QFile data(dir.filePath(QStringLiteral("data/app.so")));
        QFile only(dir.filePath(QStringLiteral("only-") + version));
        return data.open(QIODevice::WriteOnly) && data.write("app " + version.toUtf8()) > 0 && only.open(QIODevice::WriteOnly);
    }

    // The versions that started, in order.
    QStringList starts() const { return reportColumn(0); }
    // The current folder of each start, in order.
    QStringList startFolders() const { return reportColumn(1); }

    // What the installation's data file holds: which version's files are in place.
    QByteArray installedData() const
    {
        QFile file(QDir(folder).filePath(QStringLiteral("data/app.so")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Everything beside the installation other than itself, the report, the packages and the start
    // program (staged or backup folders, marks, a journal).
    QStringList leftovers() const
    {
        QStringList names = QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        names.removeAll(QFileInfo(folder).fileName());
        names.removeIf([](const QString& name) { return name.startsWith(QStringLiteral("starts.txt")); });
        names.removeAll(QStringLiteral("packages"));
        names.removeAll(QStringLiteral("kiosk-start"));
        return names;
    }

    // Ends every host of this installation still running, as a power cut would. A process id is
    // taken for one only while its environment names this report: ids of hosts that have exited
    // may belong to anyone by now.
    void endHosts() const
    {
        QFile pids(report + QStringLiteral(".pids"));
        if (!pids.open(QIODevice::ReadOnly))
            return;
        const QByteArray ours = "KIOSK_STAND_IN_REPORT=" + report.toUtf8();
        for (const QByteArray& line : pids.readAll().split('\n')) {
            const int pid = line.trimmed().toInt();
            QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
            if (pid > 0 && environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(ours))
                ::kill(pid, SIGKILL);
        }
    }

    // Lets a host that waits to draw its first screen draw it.
    bool letHostsDraw() const
    {
        QFile go(report + QStringLiteral(".go"));
        return go.open(QIODevice::WriteOnly);
    }

    // One column of the report: 0 the version, 1 the folder.
    QStringList reportColumn(int column) const
    {
        QFile file(report);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList values;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
            values.append(line.section(u' ', column, column == 0 ? 0 : -1));
        return values;
    }

    // A process id that has ended: the host has exited before the updater starts.
    static qint64 endedProcessId()
    {
        QProcess process;
        process.start(QStringLiteral("true"), {});
        process.waitForStarted();
        const qint64 id = process.processId();
        process.waitForFinished();
        return id;
    }
};

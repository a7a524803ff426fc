#pragma once

// The browser kiosk that the kiosk's figures are read against: Chromium showing a menu page of the
// same shape, measured by the peer bench's own script (start to first frame, PSS after a scroll
// through the whole grid). It runs only where Chromium, node and playwright-core are installed as
// the peer bench's README describes; otherwise the reason it is absent is given instead.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>

#include <cstdio>
#include <optional>

namespace peer_kiosk {

struct Figures
{
    double startMs = 0;  // medians over the runs
    double pssMb = 0;
};

struct Outcome
{
    std::optional<Figures> figures;
    QString absence;  // why there are no figures
};

inline const QString kChromium = QStringLiteral("/usr/bin/chromium");
inline const QString kPage = QStringLiteral("/tmp/peer-page");
inline const QString kNodeFolder = QStringLiteral("/tmp/peer-node");

inline double medianIn(const QString& output, const QString& label)
{
    const QRegularExpression line(QRegularExpression::escape(label) + QStringLiteral(".*median ([0-9.]+)"));
    const QRegularExpressionMatch match = line.match(output);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

// Makes the peer's menu page (and its pictures) with the peer bench's script, unless it is there.
inline bool madePage(const QString& peerBenchFolder)
{
    if (QFileInfo::exists(kPage + QStringLiteral("/index.html")))
        return true;
    QProcess maker;
    maker.start(QStringLiteral("python3"), {QDir(peerBenchFolder).filePath(QStringLiteral("make_page.py")), kPage});
    return maker.waitForFinished(600000) && maker.exitStatus() == QProcess::NormalExit && maker.exitCode() == 0;
}

// The folder of the pictures the peer's page shows, made first when needed; none when it cannot be.
inline std::optional<QString> pagePictures(const QString& peerBenchFolder)
{
    if (!madePage(peerBenchFolder))
        return std::nullopt;
    return kPage + QStringLiteral("/img");
}

// Runs the peer `runs` times with the scripts of the peer bench folder.
inline Outcome measure(const QString& peerBenchFolder, int runs)
{
    const QDir bench(peerBenchFolder);
    if (!QFileInfo::exists(bench.filePath(QStringLiteral("measure_chromium.mjs"))))
        return {std::nullopt, QStringLiteral("the peer bench is not at ") + peerBenchFolder};
    if (!QFileInfo::exists(kChromium))
        return {std::nullopt, kChromium + QStringLiteral(" is not installed")};
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return {std::nullopt, QStringLiteral("node is not installed")};
    if (!QFileInfo::exists(kNodeFolder + QStringLiteral("/node_modules/playwright-core")))
        return {std::nullopt, QStringLiteral("playwright-core is not installed in ") + kNodeFolder};

    if (!madePage(peerBenchFolder))
        return {std::nullopt, QStringLiteral("its menu page could not be made")};
    const QString script = kNodeFolder + QStringLiteral("/measure_chromium.mjs");
    QFile::remove(script);
    QFile::copy(bench.filePath(QStringLiteral("measure_chromium.mjs")), script);

    QProcess node;
    node.setWorkingDirectory(kNodeFolder);
    node.start(QStringLiteral("node"), {script, kPage, QString::number(runs)});
    if (!node.waitForFinished(runs * 120000) || node.exitCode() != 0)
        return {std::nullopt, QStringLiteral("its run failed: ") + QString::fromLocal8Bit(node.readAllStandardError()).left(300)};
    const QString output = QString::fromLocal8Bit(node.readAllStandardOutput());
    const Figures figures{medianIn(output, QStringLiteral("chromium start->first frame ms")),
                          medianIn(output, QStringLiteral("chromium PSS MB after full scroll"))};
    if (figures.startMs < 0 || figures.pssMb < 0)
        return {std::nullopt, QStringLiteral("its output was not understood: ") + output.left(300)};
    return {figures, {}};
}

// The folder given by --peer=<folder>, or the peer bench beside the repository with --peer alone.
inline std::optional<QString> requested(const QStringList& arguments, const QString& besideRepository)
{
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--peer"))
            return besideRepository;
        if (argument.startsWith(QLatin1String("--peer=")))
            return argument.mid(7);
    }
    return std::nullopt;
}

}  // namespace peer_kiosk

/*
 * Takes an update from the staff's check to the hand-over to a separate updater program. The check
 * asks the backend and shows the outcome; when staff choose to update, the package is downloaded
 * to the temporary folder and verified, a copy of the updater is started, and the process ends so
 * that its files can be replaced. These steps must keep that order. They run as coroutines, so
 * this object may be gone after a wait, which a QPointer tells. The updater's log is read at the
 * next start to report an update that was not installed.
 */
#include "features/staff/update/app_update.h"

#include "core/backend/kiosk_api.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/config/app_version.h"
#include "core/config/kiosk_config.h"
#include "features/staff/update/package_download.h"
#include "features/staff/update/update_offer.h"
#include "payments/payment_settler.h"
#include "platform/updater_launcher.h"
#include "shell/navigator.h"
#include "shell/push_route.h"
#include "shell/view_url.h"

#include "update_files.h"
#include "update_log.h"
#include "update_package.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;

const QString kCheckPath = QStringLiteral("control-panel/check-updates");
const QString kPlatform = QStringLiteral("windows");

QString tempFolder()
{
    return QDir::tempPath();
}

// Every route built here starts as a dialog that staff cannot dismiss, so the code that opens one
// must also close it. The brand colour replaces any "accentColor" already in the properties.
Navigator::Route dialogRoute(const QString& view, QVariantMap properties)
{
    properties.insert(QStringLiteral("accentColor"), KioskConfig::brandColor());
    return {.source = viewUrl(view), .properties = std::move(properties), .kind = Navigator::Kind::Dialog,
            .dismissible = false};
}

Navigator::Route checkingRoute()
{
    return dialogRoute(QStringLiteral("features/staff/update/UpdateCheckingDialog.qml"), {});
}

// The result sheet: "update" when staff tap "Update".
Navigator::Route resultRoute(const std::optional<Json>& reply, const update_offer::Offer& offer)
{
    QString title;
    QString message;
    // A newer version without a download address is still announced, but with canUpdate false.
    const bool canUpdate = offer.hasUpdate && !offer.downloadUrl.isEmpty();
    // The missing reply is tested first: the offer is then read from an empty Json and says
    // nothing about what the server has.
    if (!reply) {
        title = QStringLiteral("Could not check for updates");
        message = QStringLiteral("The update server could not be reached. Please check the connection and try again.");
    } else if (offer.hasUpdate) {
        title = QStringLiteral("Update Available");
        message = QStringLiteral("A new version (%1) is available.\nCurrent: %2").arg(offer.latestVersion, appVersion());
    } else {
        title = QStringLiteral("Up to Date");
        message = QStringLiteral("You are running the latest version (%1).").arg(appVersion());
    }
    Navigator::Route route = dialogRoute(QStringLiteral("features/staff/update/UpdateResultSheet.qml"),
                                         {{QStringLiteral("title"), title},
                                          {QStringLiteral("message"), message},
                                          {QStringLiteral("canUpdate"), canUpdate}});
    // Unlike the other routes here, this one waits for staff, so it becomes a sheet they may
    // dismiss.
    route.kind = Navigator::Kind::Sheet;
    route.dismissible = true;
    return route;
}

// The time in "t" makes the query differ from one check to the next, so a reply cached for an
// earlier query does not match.
KioskApi::QueryParams checkParams()
{
    return {{QStringLiteral("current_version"), appVersion()},
            {QStringLiteral("platform"), kPlatform},
            {QStringLiteral("t"), QString::number(Clock::now().toMSecsSinceEpoch())}};
}

// Rounds to the nearest whole KB of 1024 bytes: 1536 bytes give "2 KB downloaded", 500 bytes give
// "0 KB downloaded".
QString kilobytes(qint64 received)
{
    return QString::number(std::llround(double(received) / 1024.0)) + QStringLiteral(" KB downloaded");
}

QString packagePathAt(qint64 nowMs)
{
    return QDir(tempFolder()).filePath(QString::fromStdString(update_files::packageName(nowMs)));
}

// What earlier updates left in the temporary folder: an old package of the first Windows releases,
// which updated from an executable, and the packages and updater copies of later ones (an updater
// cannot delete its own running copy, and one that was killed deletes nothing).
void deleteEarlierUpdateFiles()
{
    QFile old(QDir(tempFolder()).filePath(QStringLiteral("kiosk_update.exe")));
    if (old.exists()) {
        if (old.remove())
            qInfo().noquote() << "[UPDATE] Deleted old EXE";
        else
            qWarning().noquote() << "[UPDATE] Could not delete old EXE: " + old.errorString();
    }
    // The path goes over as UTF-16, because on Windows a narrow string would be read in the system
    // code page and could garble a user name in the folder.
    update_files::removeTemporaryLeftovers(std::filesystem::path(tempFolder().toStdU16String()), [](const std::string& line) {
        qInfo().noquote() << "[UPDATE] " + QString::fromStdString(line);
    });
}

// The update log grows with every update; its end tells of the last one.
constexpr qint64 kUpdateLogTail = 64 * 1024;

// Gives the notice about the last update, or an empty text when there is no log, no ending in it,
// no reason recorded, or when the version it names is the one now running. If the log ends with
// 2.1 not installed while 2.0 runs, the notice names 2.1; once 2.1 runs, it is gone.
QString readLastUpdateNotInstalled()
{
    QFile log(QDir(tempFolder()).filePath(QString::fromLatin1(update_files::logName)));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // Only the last 64 KiB are read: a log of 100 KiB is read from 36 KiB on, a shorter one from
    // 0. The first line read may therefore be cut, and an ending further back is not found.
    log.seek(std::max<qint64>(0, log.size() - kUpdateLogTail));
    const std::optional<update_log::Ending> ending = update_log::lastEnding(log.readAll().toStdString());
    if (!ending || ending->whyNotInstalled.empty() || QString::fromStdString(ending->version) == appVersion())
        return {};
    return QStringLiteral("Version %1 was not installed. %2")
        .arg(QString::fromStdString(ending->version), QString::fromStdString(ending->whyNotInstalled));
}

void logCheck(const std::optional<Json>& reply, const update_offer::Offer& offer)
{
    qInfo().noquote() << QStringLiteral("[CHECK-UPDATE] API response: %1").arg(reply ? QStringLiteral("received") : QStringLiteral("none"));
    qInfo().noquote() << QStringLiteral("[CHECK-UPDATE] has_update=%1, latest=%2, download_url=%3")
                             .arg(offer.hasUpdate ? QStringLiteral("true") : QStringLiteral("false"), offer.latestVersion,
                                  QUrl(offer.downloadUrl).toString(QUrl::RemoveQuery));
}

void logDownloadStart(const QString& url, const QString& latestVersion)
{
    qInfo().noquote() << QStringLiteral("[UPDATE] ") + QString(33, QChar(0x2500));
    qInfo().noquote() << QStringLiteral("[UPDATE] Platform   : ") + kPlatform;
    // The query may carry a signed address's credentials.
    qInfo().noquote() << QStringLiteral("[UPDATE] Download URL: ") + QUrl(url).toString(QUrl::RemoveQuery);
    qInfo().noquote() << QStringLiteral("[UPDATE] App version : ") + appVersion();
    qInfo().noquote() << QStringLiteral("[UPDATE] Latest ver  : ") + latestVersion;
    qInfo().noquote() << QStringLiteral("[UPDATE] Starting download...");
}

QString downloadedLine(qint64 size, const QString& path)
{
    return QStringLiteral("[UPDATE] Downloaded: %1 bytes \u2192 %2").arg(size).arg(path);
}

QString downloadFailed(int status)
{
    return QStringLiteral("Download failed: HTTP %1").arg(status);
}

QString emptyPackage()
{
    return QStringLiteral("Download failed: file is empty");
}

QString updateFailed(const QString& reason)
{
    return QStringLiteral("Update failed: ") + reason;
}

QString launchFailed()
{
    return QStringLiteral("Could not launch updater. Please update manually.");
}

QString updateReady()
{
    return QStringLiteral("Update ready. App will close and restart automatically...");
}

}  // namespace

// The program path and process id come from QCoreApplication, so the application object must exist
// before this one. The last update's log is read here, before an updater started by this object
// can add to it.
AppUpdate::AppUpdate(QObject* parent)
    : QObject(parent)
    , m_host{QCoreApplication::applicationFilePath(), QCoreApplication::applicationPid(), [] {
                 // The process ends at once, whatever loop the host runs; the updater waits for it.
                 std::fflush(nullptr);
                 // _Exit runs no destructors or exit handlers and need not write out buffered
                 // output, hence the flush just before it.
                 std::_Exit(0);
             }}
    , m_lastUpdateNotInstalled(readLastUpdateNotInstalled())
{
}

QString AppUpdate::statusLine() const
{
    return update_offer::statusLine(m_progress, m_status);
}

// The status line is made from both progress and status, so either setter announces it too. An
// unchanged value emits nothing.
void AppUpdate::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit progressChanged();
    emit statusLineChanged();
}

void AppUpdate::setStatus(const QString& status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
    emit statusLineChanged();
}

void AppUpdate::checkForUpdates()
{
    fireAndForget(_checkForUpdates());
}

// Keeps the checking dialog up during the request, then shows the result sheet and waits for the
// choice. An unreachable server is not an error here: it arrives as an empty reply and gets its
// own text on the sheet.
QCoro::Task<> AppUpdate::_checkForUpdates()
{
    QPointer<AppUpdate> self(this);
    Navigator* navigator = Navigator::instance();
    pushRoute(checkingRoute());
    // The id is read straight after the push, while the dialog is on top, so that the later pop
    // names this dialog and not whatever lies on top by then.
    const int checkingId = navigator->topRouteId();
    qInfo().noquote() << "[CHECK-UPDATE] Platform: " + kPlatform + ", Current version: " + appVersion();
    const KioskApi::QueryParams params = checkParams();
    const std::optional<Json> reply = co_await KioskApi::get(kCheckPath, params);
    const update_offer::Offer offer = update_offer::read(reply.value_or(Json()), appVersion());
    logCheck(reply, offer);
    // Closed before the check on self: staff cannot dismiss this dialog, so it would stay on
    // screen if this object had gone during the request.
    navigator->popRoute(checkingId);
    if (!self)
        co_return;
    const Navigator::Route sheet = resultRoute(reply, offer);
    const QVariant choice = co_await navigator->push(sheet);
    // Any result but "update", including none at all, ends the check here.
    if (!self || choice.toString() != "update")
        co_return;
    co_await _downloadAndInstallUpdate(offer.downloadUrl, offer.latestVersion);
}

// The dialog gets a pointer to this object, through which it can follow progress and status. Its
// route id is kept for safePopDialog.
void AppUpdate::showDownloadDialog()
{
    pushRoute(dialogRoute(QStringLiteral("features/staff/update/UpdateProgressDialog.qml"),
                          {{QStringLiteral("update"), QVariant::fromValue(this)}}));
    m_dialogRouteId = Navigator::instance()->topRouteId();
}

// An id of -1 means that no download dialog is open. Resetting it after the pop makes a second
// call harmless.
void AppUpdate::safePopDialog()
{
    if (m_dialogRouteId < 0)
        return;
    Navigator::instance()->popRoute(m_dialogRouteId);
    m_dialogRouteId = -1;
}

// The address and version are taken by value, so the coroutine owns them across its waits. Once
// the download has begun, each failure found while this object lives ends with a snack and a
// return, and the app keeps running; only a started updater leads on to the exit.
QCoro::Task<> AppUpdate::_downloadAndInstallUpdate(QString downloadUrl, QString latestVersion)
{
    QPointer<AppUpdate> self(this);
    logDownloadStart(downloadUrl, latestVersion);
    // Reset before the dialog opens, so that it does not start with the values of an earlier
    // attempt.
    setProgress(0);
    setStatus(QString::fromLatin1("Connecting..."));
    showDownloadDialog();
    // Runs before this update's own package and updater copy are written, so the clean-up cannot
    // take them.
    deleteEarlierUpdateFiles();

    const qint64 nowMs = Clock::now().toMSecsSinceEpoch();
    const QString packagePath = packagePathAt(nowMs);
    qInfo().noquote() << "[UPDATE] Writing to: " + packagePath;
    const QUrl url = update_offer::withNoCache(QUrl(downloadUrl), nowMs);
    // Called during the download, when this object may already be gone, hence the captured
    // QPointer. With 524288 of 2097152 bytes received, the status is "512 KB downloaded" and the
    // progress 0.25; without a declared length of at least 1 the progress stays 0, which also
    // avoids dividing by zero.
    const PackageDownload::Progress onProgress = [self](qint64 received, qint64 declared) {
        if (!self)
            return;
        self->setStatus(kilobytes(received));
        self->setProgress(declared >= 1 ? double(received) / double(declared) : 0.0);
    };
    PackageDownload::Result result;
    QString failure;
    try {
        result = co_await PackageDownload::run(url, packagePath, onProgress, this);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty()) {
        qWarning().noquote() << "[UPDATE] Exception: " + failure;
        if (self) {
            self->safePopDialog();
            emit self->snack(updateFailed(failure), false);
        }
        co_return;
    }
    qInfo().noquote() << QString::fromLatin1("[UPDATE] HTTP %1, Content-Length: %2 bytes").arg(result.status).arg(result.declaredLength);
    if (!self)
        co_return;
    // Only 200 counts as a download; any other status, even another 2xx, is reported with its
    // number.
    if (result.status != 200) {
        safePopDialog();
        emit snack(downloadFailed(result.status), false);
        co_return;
    }
    qInfo().noquote() << downloadedLine(result.size, packagePath);
    // Tested before verification, so that staff read that the file is empty rather than a
    // verification error.
    if (result.size == 0) {
        QFile::remove(packagePath);
        safePopDialog();
        emit snack(emptyPackage(), false);
        co_return;
    }
    try {
        verifyPackage(packagePath, latestVersion);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty()) {
        // A package that does not verify is never unpacked and never kept.
        qWarning().noquote() << "[UPDATE] Package refused: " + failure;
        QFile::remove(packagePath);
        safePopDialog();
        emit snack(updateFailed(failure), false);
        co_return;
    }
    setStatus(QString::fromLatin1("Preparing to install..."));
    setProgress(1.0);
    // Leaves the full bar and its text on screen for a moment before the dialog closes.
    co_await Clock::sleep(300ms);
    if (!self)
        co_return;
    safePopDialog();
    // Without a running updater nothing would replace the files after the exit, so a failed launch
    // leaves the app open.
    if (!launchUpdater(packagePath, latestVersion)) {
        emit snack(launchFailed(), false);
        co_return;
    }
    emit snack(updateReady(), true);
    qInfo().noquote() << "[UPDATE] Waiting 4 s then closing app so the updater can replace files...";
    // Copied out because nothing of this object is read after the waits below. There is no check
    // on self either: the updater is already waiting for this process, so the exit must come even
    // if the object has gone.
    const std::function<void()> exit = m_host.exit;
    co_await Clock::sleep(4s);
    // A card payment's order being placed and printed is let finish, rather than cut off halfway
    // for the settler to pick up after the restart.
    co_await PaymentSettler::instance()->whenIdle();
    exit();
}

// Returns normally only for a package that verifies against the key and carries exactly the
// offered version; everything else throws, and the caller shows the text to staff. The versions
// are compared as text, so an offer of "2.4.0" refuses a package marked "2.4" as well as one
// marked "2.3.0".
void AppUpdate::verifyPackage(const QString& path, const QString& latestVersion) const
{
    // Binary mode matters on Windows, where text mode would translate line endings and so change
    // the bytes being verified.
    std::ifstream package(QFile::encodeName(path).toStdString(), std::ios::binary);
    if (!package)
        throw update_package::PackageError("the package could not be opened");
    const std::string version = update_package::verify(package, update_package::trustedKey());
    if (QString::fromStdString(version) != latestVersion)
        throw update_package::PackageError("the package is for version " + version + ", not " + latestVersion.toStdString());
}

// Returns true only once the updater has started; false means that nothing runs and the app must
// not exit.
bool AppUpdate::launchUpdater(const QString& packagePath, const QString& latestVersion)
{
    const update_offer::ProgramPath program = update_offer::splitProgramPath(m_host.programPath);
    qInfo().noquote() << "[UPDATE] Current exe: " + m_host.programPath;
    // The updater runs from the temporary folder: the installation it replaces must not hold it.
    const QString installed = QDir(program.folder).filePath(UpdaterLauncher::fileName());
    // The time in the name sets this copy apart from those of earlier updates, which matters
    // because QFile::copy does not overwrite an existing file.
    const QString updater = QDir(tempFolder()).filePath(QString::fromStdString(update_files::updaterCopyName(
        Clock::now().toMSecsSinceEpoch(), UpdaterLauncher::fileName().toStdString())));
    if (!QFile::copy(installed, updater)) {
        qWarning().noquote() << "[UPDATE] Could not copy the updater from " + installed;
        return false;
    }
    // The same file that readLastUpdateNotInstalled reads, which is how a failed installation
    // reaches staff after the restart.
    const QString log = QDir(tempFolder()).filePath(QString::fromLatin1(update_files::logName));
    // The updater learns everything from these arguments: the package and its version, the program
    // to replace, the process to wait for and the log to write.
    const QStringList arguments{QStringLiteral("--package"), QDir::toNativeSeparators(packagePath),
                                QStringLiteral("--version"), latestVersion,
                                QStringLiteral("--program"), QDir::toNativeSeparators(m_host.programPath),
                                QStringLiteral("--pid"), QString::number(m_host.processId),
                                QStringLiteral("--log"), QDir::toNativeSeparators(log)};
    // A value here is the error text; an empty optional means that the updater started.
    if (const std::optional<std::string> error = UpdaterLauncher::startDetached(updater, arguments, tempFolder())) {
        qWarning().noquote() << "[UPDATE] All launch methods failed: " + QString::fromStdString(*error);
        return false;
    }
    qInfo().noquote() << "[UPDATE] Updater started; log: " + QDir::toNativeSeparators(log);
    return true;
}

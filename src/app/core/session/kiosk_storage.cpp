/*
 * Keeps the kiosk's session as one JSON object, cached in memory and stored through DataProtection
 * in a file with a backup beside it. Reads come from the cache and go to disk only while it is
 * empty, trying the primary file and then the backup. Changes pass through _updateNow, which edits
 * a copy and lets _saveNow write it if it differs. A failed write leaves the newer session in
 * memory, marked unsaved, for the next update to write again. The coroutines here finish without
 * suspending, and the shared state has no lock, so calls must come from one thread. A pending
 * crash record lives in a separate file.
 */
#include "core/session/kiosk_storage.h"

#include "core/base/json_reader.h"
#include "platform/data_protection.h"
#include "platform/file_sync.h"
#include "platform/well_known_folders.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <filesystem>
#include <stdexcept>

bool KioskStorage::testMode = false;
// Empty means that nothing has been loaded yet, that no usable file was found or that the session
// was cleared.
std::optional<Json> KioskStorage::m_cache;
// True while the cache holds something that has not reached the primary file.
bool KioskStorage::m_unsaved = false;
QString KioskStorage::m_appId;

namespace {

const QString kFallbackAppId = QStringLiteral("default_fallback_kiosk_app");

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

std::filesystem::path fsPath(const QString& path)
{
    // Passing through UTF-16 keeps non-ASCII characters intact; on Windows a narrow string would
    // be read in the system's code page.
    return std::filesystem::path(path.toStdU16String());
}

// Writes through a sibling ".tmp" file that is flushed to disk and then renamed over the target in
// one step, so the target is always either the old or the new file, never a half-written one; the
// rename is on disk too before this returns.
void writeAtomically(const QString& path, const QByteArray& bytes)
{
    const QString temp = path + QStringLiteral(".tmp");
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(file.errorString().toStdString());
    // The order matters: all bytes accepted, Qt's buffer handed to the system, then the system's
    // copy forced to disk. Renaming earlier could put a file in place whose content is lost in a
    // power cut.
    if (file.write(bytes) != bytes.size() || !file.flush() || !syncFileToDisk(file.handle()))
        throw std::runtime_error(file.errorString().toStdString());
    // Closed before the rename, because Windows can refuse to move a file that is still open.
    file.close();
    if (const std::optional<std::string> failure = replaceFileDurably(fsPath(temp), fsPath(path)))
        throw std::runtime_error(*failure);
}

void ensureFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the folder " + shown(folder).toStdString());
}

QByteArray sealed(const Json& session)
{
    return QByteArray::fromStdString(DataProtection::protect(session.dump()));
}

// Read errors name only the byte offset or the bound: the text itself may hold a token.
Json parseObjectText(const QByteArray& bytes)
{
    const Json value = json_reader::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!value.is_object())
        throw std::runtime_error(std::string("expected a JSON object, found ") + value.type_name());
    return value;
}

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// One candidate file of the session: its map, or none (missing, blank, empty or unreadable).
std::optional<Json> readSessionFile(const QString& path)
{
    if (!QFile::exists(path))
        return std::nullopt;
    // Every failure in here is logged and becomes "none", which lets _loadFromDisk go on to the
    // backup.
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        const QByteArray stored = file.readAll();
        const std::optional<std::string> opened = DataProtection::unprotect(stored.toStdString());
        // A file that is not sealed is a clear session of an earlier install.
        const QByteArray bytes = opened ? QByteArray::fromStdString(*opened) : stored;
        // Stateless makes a character cut off at the end of the file an error instead of input
        // kept for a later call, so a truncated text is noticed.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(bytes);
        if (decoder.hasError())
            throw std::runtime_error("the file is not UTF-8 text");
        if (isBlank(text))
            return std::nullopt;
        Json session = parseObjectText(bytes);
        // An empty object counts as no session, so a primary holding only {} does not hide a
        // filled backup.
        if (session.empty())
            return std::nullopt;
        return session;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[KioskStorage] Failed to read " + shown(path) + ": " + QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

void removeIfExists(const QString& path, const char* operation)
{
    QFile file(path);
    if (file.exists() && !file.remove())
        qWarning().noquote() << QStringLiteral("KioskStorage.%1 error: %2: %3")
                                    .arg(QLatin1String(operation), shown(path), file.errorString());
}

}  // namespace

QString KioskStorage::_getWindowsAppId()
{
    // The first answer is kept for the life of the process. A call made before the application
    // object exists therefore settles on the fallback name, and with it on another session folder.
    if (!m_appId.isEmpty())
        return m_appId;
    // The platform's own spelling of the path (backslashes on Windows), as earlier installs hashed it.
    const QString program = QCoreApplication::instance()
                                ? QDir::toNativeSeparators(QCoreApplication::applicationFilePath())
                                : QString();
    // Lower-casing first gives the same folder however the path's letters were cased at start.
    // Moving the program to another path gives a new folder, and so a session of its own.
    m_appId = program.isEmpty()
                 ? kFallbackAppId
                 : QString::fromLatin1(QCryptographicHash::hash(program.toLower().toUtf8(), QCryptographicHash::Md5).toHex());
    return m_appId;
}

QString KioskStorage::_sessionFolder()
{
    const QDir root(QString::fromStdString(WellKnownFolders::publicFolder()));
    return root.filePath(QStringLiteral("KioskApp/") + _getWindowsAppId());
}

QString KioskStorage::_filePath()
{
    return _sessionFolder() + QStringLiteral("/kiosk_session.json");
}

QString KioskStorage::_crashFilePath()
{
    return _sessionFolder() + QStringLiteral("/pending_crash.json");
}

std::optional<Json> KioskStorage::_loadFromDisk()
{
    const QString primary = _filePath();
    if (std::optional<Json> session = readSessionFile(primary))
        return session;
    std::optional<Json> restored = readSessionFile(primary + QStringLiteral(".bak"));
    if (restored) {
        qWarning().noquote() << "[KioskStorage] Primary file corrupted — restored from backup.";
        // Written back at once, so the primary is usable again for the next start.
        _saveNow(*restored);
    }
    return restored;
}

std::optional<Json> KioskStorage::_loadNow()
{
    // When the disk has no session either, the cache stays empty and the next call looks again.
    if (!m_cache)
        m_cache = _loadFromDisk();
    // Callers get a copy; changing it has no effect until it goes through _updateNow or _saveNow.
    return m_cache;
}

bool KioskStorage::_saveNow(const Json& session)
{
    const Json stored = withoutConfigPins(session);
    // Cache and flag are set before the disk is touched, so a failed write loses nothing in memory
    // and stays marked for another attempt.
    m_cache = stored;
    m_unsaved = true;
    const QString primary = _filePath();
    try {
        ensureFolder(_sessionFolder());
        // Sealed before the backup is touched, so a failure here leaves both files as they were.
        const QByteArray bytes = sealed(stored);
        if (QFile::exists(primary)) {
            const QString backup = primary + QStringLiteral(".bak");
            std::error_code error;
            // The backup receives the primary as it was before this save, so it is one save
            // behind.
            std::filesystem::copy_file(fsPath(primary), fsPath(backup),
                                       std::filesystem::copy_options::overwrite_existing, error);
            if (error)
                throw std::runtime_error("cannot copy to the backup: " + error.message());
        }
        writeAtomically(primary, bytes);
        m_unsaved = false;
    } catch (const std::exception& e) {
        qWarning().noquote() << "KioskStorage.save error: " + QString::fromUtf8(e.what());
        // Without the backup rotation; still never a half-written primary.
        try {
            // Reached after any failure above, such as a backup that could not be copied. If this
            // fails as well, m_unsaved stays true and the caller gets false.
            writeAtomically(primary, sealed(stored));
            m_unsaved = false;
        } catch (const std::exception&) {
        }
    }
    return !m_unsaved;
}

bool KioskStorage::_updateNow(const Change& change)
{
    // The change works on a copy, so the comparison with m_cache below can tell whether it altered
    // anything; setting a key to the value it already has writes nothing. A change that empties
    // the optional is not saved either; removing the session is the task of clear().
    std::optional<Json> session = _loadNow();
    change(session);
    // A session whose last write failed is written again, changed or not.
    if (session && (session != m_cache || m_unsaved))
        return _saveNow(*session);
    // Nothing needed writing here, so the result is true unless an earlier write is still
    // outstanding.
    return !m_unsaved;
}

QCoro::Task<std::optional<Json>> KioskStorage::load()
{
    co_return _loadNow();
}

QCoro::Task<> KioskStorage::save(Json session)
{
    // Replaces the whole session, unlike update(), which starts from the current one. A failed
    // write is logged but not reported to the caller.
    _saveNow(session);
    co_return;
}

QCoro::Task<> KioskStorage::update(Change change)
{
    _updateNow(change);
    co_return;
}

QCoro::Task<bool> KioskStorage::checkedUpdate(Change change)
{
    // Does the same as update(), but tells the caller whether the session is on disk afterwards.
    co_return _updateNow(change);
}

QCoro::Task<> KioskStorage::clear()
{
    // Without these two resets the old session would still be served from memory, and the next
    // update would write it back.
    m_cache.reset();
    m_unsaved = false;
    // Every file is tried even when one fails: a surviving backup would bring the session back.
    const QString primary = _filePath();
    // The ".tmp" file is included because a write that failed midway can leave one behind with
    // session content. The pending crash record is not touched.
    for (const QString& path : {primary, primary + QStringLiteral(".bak"), primary + QStringLiteral(".tmp")})
        removeIfExists(path, "clear");
    co_return;
}

QCoro::Task<> KioskStorage::clearSessionOnly()
{
    _updateNow([](std::optional<Json>& session) {
        if (session)
            session->erase("data");
    });
    co_return;
}

QCoro::Task<> KioskStorage::savePendingCrash(Json record)
{
    try {
        ensureFolder(_sessionFolder());
        // There is a single record, so a newer crash replaces an older one that has not been
        // cleared.
        writeAtomically(_crashFilePath(), QByteArray::fromStdString(record.dump()));
    } catch (const std::exception& e) {
        qWarning().noquote() << "KioskStorage.savePendingCrash error: " + QString::fromUtf8(e.what());
    }
    co_return;
}

QCoro::Task<std::optional<Json>> KioskStorage::loadPendingCrash()
{
    QFile file(_crashFilePath());
    if (!file.exists())
        co_return std::nullopt;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        const QByteArray bytes = file.readAll();
        // A blank file counts as no record and is not logged as an error.
        if (isBlank(QString::fromUtf8(bytes)))
            co_return std::nullopt;
        co_return parseObjectText(bytes);
    } catch (const std::exception& e) {
        qWarning().noquote() << "KioskStorage.loadPendingCrash error: " + QString::fromUtf8(e.what());
    }
    // A damaged record is reported as none, but its file stays until clearPendingCrash() removes
    // it or a new record replaces it.
    co_return std::nullopt;
}

QCoro::Task<> KioskStorage::clearPendingCrash()
{
    removeIfExists(_crashFilePath(), "clearPendingCrash");
    co_return;
}

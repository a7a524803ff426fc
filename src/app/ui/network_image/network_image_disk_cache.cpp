/*
 * Keeps picture files in one folder, with an index in memory of their sizes and order of use. The
 * index is read from the folder on first need, so each public call that uses it goes through
 * loadIndex first. Writing runs in a thread pool, while the index changes only outside the worker.
 * Eviction follows both the first scan and each completed store.
 */
#include "ui/network_image/network_image_disk_cache.h"

#include "core/base/clock.h"
#include "core/base/in_thread_pool.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QSaveFile>

#include <algorithm>

#include <qcoro/qcorofuture.h>

namespace {

// Also the filter by which loadIndex finds the cache's files, so other files in the folder are
// neither counted nor evicted.
const QString kSuffix = QStringLiteral(".img");

// The file's time keeps the order of use across restarts.
void touch(const QString& path, const QDateTime& time)
{
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(time, QFileDevice::FileModificationTime);
}

// The file whole or not at all; an empty text when written, else why not.
QString write(const QString& path, const QByteArray& bytes, const QDateTime& time)
{
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves an
    // earlier file under this name intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    touch(path, time);
    return {};
}

}  // namespace

NetworkImageDiskCache::NetworkImageDiskCache(QString folder, int maxFiles, qint64 maxBytes)
    : m_folder(std::move(folder))
    , m_maxFiles(maxFiles)
    , m_maxBytes(maxBytes)
{
}

std::optional<QString> NetworkImageDiskCache::filePath(const QString& url)
{
    loadIndex();
    const QString name = fileNameFor(url);
    const auto found = m_entries.find(name);
    if (found == m_entries.end())
        return std::nullopt;
    const QString path = pathOf(name);
    // The file may have been removed from outside; its entry and size go too, so that m_bytes
    // stays the sum over the entries.
    if (!QFile::exists(path)) {
        m_bytes -= found->size;
        m_entries.erase(found);
        return std::nullopt;
    }
    // The counter orders uses within this run, and the file's time carries that order over to the
    // next one.
    found->lastUse = ++m_useCounter;
    touch(path, Clock::now());
    return path;
}

// The parameters are taken by value because the coroutine goes on after the caller's own strings
// may be gone.
QCoro::Task<> NetworkImageDiskCache::store(QString url, QByteArray bytes)
{
    loadIndex();
    if (!QDir().mkpath(m_folder))
        co_return;
    const QString name = fileNameFor(url);
    // Made before the wait: GCC 12 destroys a temporary inside a co_await expression twice.
    QFuture<QString> written = inThreadPool<QString>([path = pathOf(name), bytes, time = Clock::now()] {
        // The worker uses only its own copies of path, bytes and time, never the index, which has
        // no lock.
        return write(path, bytes, time);
    });
    const QString error = co_await written;
    if (!error.isEmpty()) {
        qWarning().noquote() << "[NetworkImage] could not keep a picture on disk:" << error;
        co_return;
    }
    // Looked up after the wait, since other calls can change the index meanwhile. Replacing a
    // 300-byte file with a 500-byte one raises the total by 200.
    if (const auto old = m_entries.constFind(name); old != m_entries.constEnd())
        m_bytes -= old->size;
    m_entries.insert(name, {bytes.size(), ++m_useCounter});
    m_bytes += bytes.size();
    evict();
}

int NetworkImageDiskCache::count()
{
    loadIndex();
    return int(m_entries.size());
}

qint64 NetworkImageDiskCache::bytes()
{
    loadIndex();
    return m_bytes;
}

void NetworkImageDiskCache::loadIndex()
{
    if (m_indexLoaded)
        return;
    // Set before the scan, and a missing folder simply gives an empty index; the folder is not
    // scanned again.
    m_indexLoaded = true;
    // Oldest first, so the order of use carries over from the files' times.
    const QFileInfoList files = QDir(m_folder).entryInfoList({QLatin1Char('*') + kSuffix}, QDir::Files,
                                                             QDir::Time | QDir::Reversed);
    for (const QFileInfo& info : files) {
        m_entries.insert(info.fileName(), {info.size(), ++m_useCounter});
        m_bytes += info.size();
    }
    // The folder may hold more than this run's limits allow.
    evict();
}

// Removes the least recently used files until both limits hold; a total exactly at a limit stays.
// A file larger than the byte limit by itself goes as well, after all older ones.
void NetworkImageDiskCache::evict()
{
    if (int(m_entries.size()) <= m_maxFiles && m_bytes <= m_maxBytes)
        return;
    QList<QString> byAge = m_entries.keys();
    std::sort(byAge.begin(), byAge.end(), [this](const QString& a, const QString& b) {
        return m_entries[a].lastUse < m_entries[b].lastUse;
    });
    for (const QString& name : byAge) {
        if (int(m_entries.size()) <= m_maxFiles && m_bytes <= m_maxBytes)
            break;
        QFile::remove(pathOf(name));
        // take() removes the entry and returns it, so the count and the byte total drop together
        // before the next check.
        m_bytes -= m_entries.take(name).size;
    }
}

QString NetworkImageDiskCache::pathOf(const QString& fileName) const
{
    return QDir(m_folder).filePath(fileName);
}

// The same address gives the same name in every run, which is how files from an earlier run are
// found: 40 hex digits and the suffix.
QString NetworkImageDiskCache::fileNameFor(const QString& url)
{
    // A digest of the address: the name never carries a path or a character from outside.
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex()) + kSuffix;
}

#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// The downloaded picture files, kept across restarts so the kiosk does not fetch its menu pictures
// again at every start. Least recently used files go first once the folder holds more than its
// file count or byte limit. A file is written and flushed to disk on a worker thread: a slow disk
// never holds the UI thread while a grid scrolls in new pictures.
class NetworkImageDiskCache
{
public:
    static constexpr int kDefaultMaxFiles = 200;
    static constexpr qint64 kDefaultMaxBytes = 200 * 1024 * 1024;

    explicit NetworkImageDiskCache(QString folder, int maxFiles = kDefaultMaxFiles,
                                   qint64 maxBytes = kDefaultMaxBytes);

    // The file holding the picture of this address, marked as just used; none when not kept.
    std::optional<QString> filePath(const QString& url);
    // Counts the file once it is on disk.
    QCoro::Task<> store(QString url, QByteArray bytes);

    int count();
    qint64 bytes();
    QString folder() const { return m_folder; }

private:
    struct Entry
    {
        qint64 size = 0;
        quint64 lastUse = 0;  // order of use: higher is more recent
    };

    void loadIndex();
    void evict();
    QString pathOf(const QString& fileName) const;
    static QString fileNameFor(const QString& url);

    QString m_folder;
    int m_maxFiles;
    qint64 m_maxBytes;
    bool m_indexLoaded = false;
    qint64 m_bytes = 0;
    quint64 m_useCounter = 0;
    QHash<QString, Entry> m_entries;  // by file name
};

#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// The screensaver videos' cache: one file per URL in the documents folder, named
// "screensaver_" + the URL's MD5 + "." + the extension of its last path segment.
namespace screensaver_cache {

// The cache file for the URL inside the folder. The extension is taken only when it is 1 to 8
// letters or digits, else "mp4", so no URL can name a file outside the folder.
QString fileFor(const QString& folder, const QString& url);

// The media to play for the URL: the cached copy, downloaded first when there is none, or the URL
// itself when the server answers other than 200. A download is written under a temporary name
// and takes the cache name only when whole; then the copies this kiosk wrote of URLs no longer in
// use (neither the URL nor one of `inUse`) are removed, and nothing else in the folder. Throws
// when the folder, the download or the writing fails.
QCoro::Task<QString> mediaFor(QString folder, QString url, QStringList inUse);

}  // namespace screensaver_cache

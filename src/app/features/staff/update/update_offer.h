#pragma once

#include "core/base/json.h"

#include <QString>
#include <QUrl>

#include <optional>

// What the backend's update check offers, and the small rules of the update around it.
namespace update_offer {

struct Offer {
    bool hasUpdate = false;
    QString latestVersion;
    QString downloadUrl;
};

// The check reply's data: an update only for "has_update" true; the latest version as text (the
// current one when missing); the download address as text (empty when missing).
Offer read(const Json& data, const QString& currentVersion);

// The address with its query kept and "nocache" set to the time, so no cache answers for it.
QUrl withNoCache(const QUrl& url, qint64 nowMs);

// A program path split at its last separator, "\" or "/" alike: the folder ("." when the path
// holds none) and the file name.
struct ProgramPath {
    QString folder;
    QString fileName;
};
ProgramPath splitProgramPath(const QString& path);

// The download dialog's status line: "<percent>%  –  <status>" once the size is known.
QString statusLine(double progress, const QString& status);

}  // namespace update_offer

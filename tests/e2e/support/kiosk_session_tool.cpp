// Writes and reads the kiosk files of another program's session folder through the kiosk's own
// store, so end-to-end tests prepare and check sessions exactly as the kiosk keeps them (sealed).
// The store works in this program's own folder; the files are copied across (the sealing key is
// shared by every install under the same PUBLIC folder).
//
//   kiosk_session_tool write <folder>   input:  {"session": map or null, "pending_crash": map or null}
//   kiosk_session_tool read <folder>    output: {"session": map or null, "pending_crash": map or null}
#include "core/session/kiosk_storage.h"
#include "core/base/json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <iostream>
#include <iterator>

namespace {

const QString kSessionFile = QStringLiteral("kiosk_session.json");
const QString kCrashFile = QStringLiteral("pending_crash.json");

bool replaceFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

int write(const QDir& folder)
{
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const Json request = Json::parse(input, nullptr, false);
    if (!request.is_object()) {
        std::fprintf(stderr, "the request is not a JSON object\n");
        return 2;
    }
    folder.mkpath(QStringLiteral("."));
    for (const QString& name : {kSessionFile, kSessionFile + QStringLiteral(".bak"), kCrashFile})
        QFile::remove(folder.filePath(name));
    if (const Json& session = request.value("session", Json()); session.is_object()) {
        QCoro::waitFor(KioskStorage::save(session));
        if (!replaceFile(KioskStorage::_filePath(), folder.filePath(kSessionFile)))
            return 3;
    }
    if (const Json& crash = request.value("pending_crash", Json()); crash.is_object()) {
        QCoro::waitFor(KioskStorage::savePendingCrash(crash));
        if (!replaceFile(KioskStorage::_crashFilePath(), folder.filePath(kCrashFile)))
            return 3;
    }
    return 0;
}

int read(const QDir& folder)
{
    QDir().mkpath(KioskStorage::_sessionFolder());
    for (const auto& [name, ownPath] : {std::pair{kSessionFile, KioskStorage::_filePath()},
                                        std::pair{kCrashFile, KioskStorage::_crashFilePath()}}) {
        QFile::remove(ownPath);
        if (QFile::exists(folder.filePath(name)) && !replaceFile(folder.filePath(name), ownPath))
            return 3;
    }
    QFile::remove(KioskStorage::_filePath() + QStringLiteral(".bak"));
    const std::optional<Json> session = QCoro::waitFor(KioskStorage::load());
    const std::optional<Json> crash = QCoro::waitFor(KioskStorage::loadPendingCrash());
    const Json state = {{"session", session.value_or(Json())}, {"pending_crash", crash.value_or(Json())}};
    std::cout << state.dump() << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: kiosk_session_tool write|read <folder>\n");
        return 2;
    }
    const QDir folder(arguments.at(2));
    if (arguments.at(1) == QLatin1String("write"))
        return write(folder);
    if (arguments.at(1) == QLatin1String("read"))
        return read(folder);
    std::fprintf(stderr, "unknown command %s\n", qPrintable(arguments.at(1)));
    return 2;
}

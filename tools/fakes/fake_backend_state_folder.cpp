#include "fake_backend_state_folder.h"

#include "fake_backend.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

void write(const QString& path, const Json& state)
{
    QSaveFile file(path);
    const std::string text = state.dump(2);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size())
        || !file.commit())
        std::fprintf(stderr, "[FakeBackend] cannot keep the state in %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
}

}  // namespace

namespace FakeBackendStateFolder {

QString stateFile(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("backend_state.json"));
}

void keep(FakeBackend& backend, const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error("[FakeBackend] cannot make the state folder " + folder.toStdString());
    const QString path = stateFile(folder);
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("[FakeBackend] cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
        try {
            backend.restoreState(Json::parse(file.readAll().toStdString()));
        } catch (const std::exception& error) {
            throw std::runtime_error("[FakeBackend] " + path.toStdString() + " is not a state it kept (" + error.what()
                                     + "); start afresh without it");
        }
    }
    // Written before the answer leaves, as a database commits before it replies.
    QObject::connect(&backend.server(), &FakeHttpServer::routeRan, &backend, [&backend, path](const FakeHttpRequest& request) {
        if (request.method != "GET")
            write(path, backend.savedState());
    });
}

}  // namespace FakeBackendStateFolder

/*
 * Loads the saved state into the backend once, then saves again from the server's routeRan signal.
 * That signal is emitted while the route's answer is still being built, which puts each save ahead
 * of its reply.
 */
#include "fake_backend_state_folder.h"

#include "fake_backend.h"
#include "kept_state_file.h"

#include <QDir>

namespace FakeBackendStateFolder {

constexpr const char* kComponent = "[FakeBackend]";
const QString kFileName = QStringLiteral("backend_state.json");

QString stateFile(const QString& folder)
{
    return QDir(folder).filePath(kFileName);
}

void keep(FakeBackend& backend, const QString& folder)
{
    const QString path = kept_state_file::open(kComponent, folder, kFileName,
                                               [&backend](const nlohmann::ordered_json& state) { backend.restoreState(state); });
    // Written before the answer leaves, as a database commits before it replies.
    QObject::connect(&backend.server(), &FakeHttpServer::routeRan, &backend, [&backend, path](const FakeHttpRequest& request) {
        // The check is on the method alone, so a POST that the route refused is saved too.
        if (request.method != "GET")
            kept_state_file::write(kComponent, path, backend.savedState());
    });
}

}  // namespace FakeBackendStateFolder

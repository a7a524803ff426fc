/*
 * Keeps the identity fake's sign-ins in a file: keep passes the file's opener a callback that
 * restores them, then rewrites the file whenever the token route has run.
 */
#include "fake_teya_state_folder.h"

#include "fake_teya.h"
#include "kept_state_file.h"

#include <QDir>

namespace FakeTeyaStateFolder {

constexpr const char* kComponent = "[FakeTeya]";
const QString kFileName = QStringLiteral("teya_sign_ins.json");

QString stateFile(const QString& folder)
{
    return QDir(folder).filePath(kFileName);
}

void keep(FakeTeya& teya, const QString& folder)
{
    FakeTeyaIdentity& identity = teya.identity();
    const QString path = kept_state_file::open(kComponent, folder, kFileName,
                                               [&identity](const nlohmann::ordered_json& signIns) { identity.restoreSignIns(signIns); });
    QObject::connect(&teya.identityServer(), &FakeHttpServer::routeRan, &teya.identityServer(),
                     [&identity, path](const FakeHttpRequest& request) {
                         // Token requests are what issue sign-ins, so other routes cause no write.
                         // The identity is captured by reference and must live as long as its
                         // server emits.
                         if (request.path == FakeTeyaIdentity::kTokenPath)
                             kept_state_file::write(kComponent, path, identity.signIns());
                     });
}

}  // namespace FakeTeyaStateFolder

#include "fake_teya_state_folder.h"

#include "fake_teya.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

void write(const QString& path, const Json& signIns)
{
    QSaveFile file(path);
    const std::string text = signIns.dump(2);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size())
        || !file.commit())
        std::fprintf(stderr, "[FakeTeya] cannot keep the sign-ins in %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
}

}  // namespace

namespace FakeTeyaStateFolder {

QString stateFile(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("teya_sign_ins.json"));
}

void keep(FakeTeya& teya, const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error("[FakeTeya] cannot make the state folder " + folder.toStdString());
    const QString path = stateFile(folder);
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("[FakeTeya] cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
        try {
            teya.identity().restoreSignIns(Json::parse(file.readAll().toStdString()));
        } catch (const std::exception& error) {
            throw std::runtime_error("[FakeTeya] " + path.toStdString() + " is not a state it kept (" + error.what()
                                     + "); start afresh without it");
        }
    }
    FakeTeyaIdentity& identity = teya.identity();
    QObject::connect(&teya.identityServer(), &FakeHttpServer::routeRan, &teya.identityServer(),
                     [&identity, path](const FakeHttpRequest& request) {
                         if (request.path == FakeTeyaIdentity::kTokenPath)
                             write(path, identity.signIns());
                     });
}

}  // namespace FakeTeyaStateFolder

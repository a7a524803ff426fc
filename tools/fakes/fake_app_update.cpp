/*
 * Plays the update side of the backend: one route says whether a newer version exists, the other
 * hands out its package. publish, announce and withdraw set the version, the package and the
 * download flag together, and both routes read that state at each request, so a change shows in
 * the next answer. signedPackage only builds the bytes; they are served once given to publish.
 */
#include "fake_app_update.h"

#include "backend_envelope.h"
#include "fake_backend.h"

#include "package_archive.h"
#include "update_package.h"

#include <QFile>

#include <sstream>

namespace {

using Json = nlohmann::ordered_json;

const QString kUpdatesPath = QStringLiteral("/kiosk/updates/");

}  // namespace

FakeAppUpdate::FakeAppUpdate(FakeBackend& backend)
    : m_backend(backend)
{
    // Both handlers capture this, so the object must outlive any request the backend's server may
    // still route to them.
    backend.server().route("GET", FakeBackend::apiPath(QStringLiteral("control-panel/check-updates")),
                           [this](const auto& request) { return checkUpdates(request); });
    backend.server().route("GET", kUpdatesPath, [this](const auto& request) { return package(request); });
}

void FakeAppUpdate::publish(const QString& version, const QByteArray& package)
{
    m_version = version;
    m_package = package;
    m_offersDownload = true;
}

void FakeAppUpdate::announce(const QString& version)
{
    m_version = version;
    m_package.clear();
    m_offersDownload = false;
}

void FakeAppUpdate::withdraw()
{
    m_version.clear();
    m_package.clear();
    m_offersDownload = false;
}

QUrl FakeAppUpdate::packageUrl() const
{
    QUrl url = m_backend.origin();
    url.setPath(kUpdatesPath + QStringLiteral("kiosk-%1.pkg").arg(m_version));
    return url;
}

QByteArray FakeAppUpdate::signedPackage(const QString& folder, const QString& version)
{
    QFile keyFile(QStringLiteral(KIOSK_TEST_UPDATE_KEY));
    if (!keyFile.open(QIODevice::ReadOnly))
        return {};
    std::string seed;
    // The seed is the first line that is neither empty nor a # comment; later lines are ignored.
    // An unreadable file or a seed that yields no key gives an empty result.
    for (const QByteArray& line : keyFile.readAll().split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#')) {
            seed = line.trimmed().toStdString();
            break;
        }
    }
    const auto key = update_package::secretKeyFromSeedHex(seed);
    if (!key)
        return {};
    std::stringstream payload(std::ios::in | std::ios::out | std::ios::binary);
    package_archive::write(std::filesystem::path(folder.toStdU16String()), payload);
    std::ostringstream package(std::ios::binary);
    update_package::sign(payload, version.toStdString(), *key, package);
    const std::string bytes = package.str();
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

FakeHttpReply FakeAppUpdate::checkUpdates(const FakeHttpRequest& request) const
{
    const QByteArray authorization = request.header("Authorization");
    if (!m_backend.acceptsToken(QString::fromLatin1(authorization.mid(7))))
        return BackendEnvelope::unauthenticated();
    // With no version set, the caller's own version comes back as the latest:
    // current_version=1.4.0 is answered with 1.4.0, and an absent one with an empty string.
    if (m_version.isEmpty())
        return BackendEnvelope::success({{"has_update", false}, {"latest_version", request.queryValue(u"current_version").value_or(QString()).toStdString()}});
    Json data = {{"has_update", true}, {"latest_version", m_version.toStdString()}};
    if (m_offersDownload)
        data["download_url"] = packageUrl().toString().toStdString();
    return BackendEnvelope::success(data);
}

FakeHttpReply FakeAppUpdate::package(const FakeHttpRequest& request) const
{
    // The path must name the current version: once 1.5.0 is published, kiosk-1.4.0.pkg gets 404.
    // An announced version has no package to fetch.
    if (!m_offersDownload || request.path != packageUrl().path())
        return BackendEnvelope::failure(404, QStringLiteral("Not found."));
    FakeHttpReply reply;
    reply.contentType = "application/octet-stream";
    reply.body = m_package;
    return reply;
}

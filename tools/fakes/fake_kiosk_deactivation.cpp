/*
 * Registers one route whose handler takes the token from the Authorization header and expires the
 * backend's tokens only once that token has been accepted.
 */
#include "fake_kiosk_deactivation.h"

#include "backend_envelope.h"
#include "fake_backend.h"

void FakeKioskDeactivation::install(FakeBackend& backend)
{
    backend.server().route("POST", FakeBackend::apiPath(QStringLiteral("kiosk/deactivate")), [&backend](const FakeHttpRequest& request) {
        const QByteArray authorization = request.header("Authorization");
        // "Bearer " is 7 bytes long, so mid(7) leaves the bare token.
        if (!authorization.startsWith("Bearer ") || !backend.acceptsToken(QString::fromLatin1(authorization.mid(7))))
            return BackendEnvelope::unauthenticated();
        backend.expireTokens();
        return BackendEnvelope::success(nlohmann::ordered_json::object(), QStringLiteral("Kiosk deactivated."));
    });
}

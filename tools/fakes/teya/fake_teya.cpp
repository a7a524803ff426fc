/*
 * Wires two HTTP servers to the identity and POSLink fakes; posLink also receives the identity
 * object.
 */
#include "fake_teya.h"

FakeTeya::FakeTeya() : m_identity(m_identityServer), m_posLink(m_apiServer, m_identity) {}

bool FakeTeya::listen(const QSslConfiguration& tls)
{
    // The API server is not started when the identity server fails to listen.
    return m_identityServer.listen(0, tls) && m_apiServer.listen(0, tls);
}

QUrl FakeTeya::identityOrigin() const
{
    return m_identityServer.origin();
}

QUrl FakeTeya::apiOrigin() const
{
    return m_apiServer.origin();
}

FakeHttpServer& FakeTeya::identityServer()
{
    return m_identityServer;
}

FakeHttpServer& FakeTeya::apiServer()
{
    return m_apiServer;
}

FakeTeyaIdentity& FakeTeya::identity()
{
    return m_identity;
}

FakeTeyaPosLink& FakeTeya::posLink()
{
    return m_posLink;
}

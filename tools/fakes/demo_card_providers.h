#pragma once

#include "fake_dojo.h"
#include "fake_teya.h"
#include "fake_worldpay.h"

#include <QStringList>

#include <memory>

class FakeBackend;

// The three card providers of the demo on loopback (TLS with the build's test authority), ready
// for staff to set up any of them from the control panel: Worldpay registers with the demo's
// activation code, Teya knows the demo's client with one store and terminal, Dojo lists two
// terminals. Every payment is approved. On each terminal the customer presents the card ten
// seconds after the terminal asks for it, whether or not the kiosk is still there to see it.
class DemoCardProviders
{
public:
    DemoCardProviders();

    bool listen();
    // The backend's configuration turns card payment on and names the three providers with the
    // credentials these fakes accept; the home screen's "pay at the counter" becomes "pay by card
    // or at the counter".
    void offerTo(FakeBackend& backend) const;
    // "NAME=value" lines that point a kiosk at these fakes.
    QStringList environment() const;

    FakeWorldpay& worldpay() { return *m_worldpay; }
    FakeTeya& teya() { return m_teya; }
    FakeDojo& dojo() { return m_dojo; }

private:
    std::unique_ptr<FakeWorldpay> m_worldpay;
    FakeTeya m_teya;
    FakeDojo m_dojo;
};

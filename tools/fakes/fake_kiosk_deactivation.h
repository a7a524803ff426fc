#pragma once

class FakeBackend;

// The backend's "kiosk/deactivate": a kiosk with a valid token is released and its tokens are
// refused from then on; any other is refused with 401. Refusals of other kinds come through
// FakeBackend::failNext.
namespace FakeKioskDeactivation {

void install(FakeBackend& backend);

}  // namespace FakeKioskDeactivation

// Saves the session in an endless loop for the kill test. It first loads what the previous run left
// and prints it ("loaded <json>" or "loaded none"), then prints "saved <n>" after each save.
#include "core/session/kiosk_storage.h"
#include "save_loop_session.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<Json> loaded = QCoro::waitFor(KioskStorage::load());
    std::printf("loaded %s\n", loaded ? loaded->dump().c_str() : "none");
    std::fflush(stdout);
    long long n = loaded ? loaded->value("counter", 0LL) + 1 : 1;
    for (;; ++n) {
        QCoro::waitFor(KioskStorage::save(saveLoopSession(n)));
        std::printf("saved %lld\n", n);
        std::fflush(stdout);
    }
}

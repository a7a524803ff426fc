#pragma once

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// The kiosk's stable identity, with which the backend enrols it and recognises it again when its
// token has expired: an earlier install's id, else the machine's GUID, else one generated once and
// kept in the session.
class DeviceId
{
public:
    // Never fails and never gives an empty text; the id is kept for the life of the process.
    static QCoro::Task<QString> get();

    static std::optional<QString> _fromSessionFile();
    static std::optional<QString> _fromRegistry();
    static QCoro::Task<QString> _generateAndPersist();
    static QString _generateUuid();

    // Where the machine GUID comes from (the platform's registry by default); tests put their own.
    using MachineGuidSource = std::function<std::optional<QString>()>;
    static void _setMachineGuidSource(MachineGuidSource source);

    static QString m_cached;
};

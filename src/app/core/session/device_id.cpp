#include "core/session/device_id.h"

#include "core/session/kiosk_storage.h"
#include "core/base/item_fields.h"
#include "platform/machine_id.h"
#include "platform/well_known_folders.h"
#include "core/base/json.h"
#include "core/base/json_reader.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

QString DeviceId::m_cached;

namespace {

DeviceId::MachineGuidSource& machineGuidSource()
{
    static DeviceId::MachineGuidSource source = []() -> std::optional<QString> {
        const std::optional<std::string> guid = MachineId::machineGuid();
        if (!guid)
            return std::nullopt;
        return QString::fromStdString(*guid);
    };
    return source;
}

// The "device_id" of one plain-JSON session file of an earlier install, trimmed; none on any error.
std::optional<QString> deviceIdInFile(const QString& path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const Json session = json_reader::parseOrDiscarded(std::string_view(text.constData(), size_t(text.size())));
    if (!session.is_object())
        return std::nullopt;
    const QString id = item_fields::text(session, "device_id").trimmed();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

// Not a coroutine: GCC 12 destroys a lambda's captures twice when the lambda is a temporary
// inside a co_await expression.
QCoro::Task<> storeDeviceId(const QString& id)
{
    return KioskStorage::update([id = id.toStdString()](std::optional<Json>& session) {
        if (!session)
            session = Json::object();
        (*session)["device_id"] = id;
    });
}

}  // namespace

QCoro::Task<QString> DeviceId::get()
{
    // Copies: GCC 12 moves from any name given to co_return, a static member too.
    if (!m_cached.isEmpty())
        co_return QString(m_cached);
    std::optional<QString> id = _fromSessionFile();
    if (!id)
        id = _fromRegistry();
    if (!id)
        id = co_await _generateAndPersist();
    // Another caller may have settled the id while this one waited.
    if (m_cached.isEmpty())
        m_cached = *id;
    co_return QString(m_cached);
}

std::optional<QString> DeviceId::_fromSessionFile()
{
    const QString documents = QString::fromStdString(WellKnownFolders::documentsFolder());
    if (documents.isEmpty())
        return std::nullopt;
    const QString primary = QDir(documents).filePath(QStringLiteral("kiosk_session.json"));
    for (const QString& path : {primary, primary + QStringLiteral(".bak")}) {
        if (std::optional<QString> id = deviceIdInFile(path))
            return id;
    }
    return std::nullopt;
}

std::optional<QString> DeviceId::_fromRegistry()
{
    const std::optional<QString> guid = machineGuidSource()();
    if (!guid)
        return std::nullopt;
    // Only the leading run of hexadecimal digits and hyphens counts, as the GUID is written.
    const QString text = guid->trimmed();
    qsizetype length = 0;
    while (length < text.size() && (QStringLiteral("0123456789abcdefABCDEF-").contains(text[length])))
        ++length;
    const QString run = text.left(length);
    if (run.isEmpty())
        return std::nullopt;
    return QStringLiteral("WINDOWS-") + run;
}

QCoro::Task<QString> DeviceId::_generateAndPersist()
{
    const QString id = _generateUuid();
    co_await storeDeviceId(id);
    co_return id;
}

QString DeviceId::_generateUuid()
{
    QStringList groups;
    for (int i = 0; i < 4; ++i)
        groups.append(QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(65536), 4, 16, QLatin1Char('0')));
    return QStringLiteral("KIOSK-") + groups.join(QLatin1Char('-'));
}

void DeviceId::_setMachineGuidSource(MachineGuidSource source)
{
    machineGuidSource() = std::move(source);
}

#include "features/staff/control_panel_screen.h"

#include "core/config/app_version.h"
#include "shell/navigator.h"
#include "shell/routes.h"
#include "shell/error_handler.h"
#include "core/base/json_reader.h"

#include <QJsonDocument>
#include <QJsonObject>

ControlPanelScreenState::ControlPanelScreenState(QObject* parent)
    : QObject(parent)
{
    ErrorHandler::setBypassingOffline(true);
}

ControlPanelScreenState::~ControlPanelScreenState()
{
    ErrorHandler::setBypassingOffline(false);
}

QString ControlPanelScreenState::versionText() const
{
    return QStringLiteral("App Version: ") + appVersion();
}

void ControlPanelScreenState::back()
{
    if (!m_setupMode) {
        Navigator::instance()->popRoute(m_routeId);
        return;
    }
    const QByteArray config = QJsonDocument(QJsonObject::fromVariantMap(m_homeConfig)).toJson(QJsonDocument::Compact);
    Navigator::instance()->replaceAll(Routes::home(json_reader::parseOrDiscarded(config.toStdString())));
}

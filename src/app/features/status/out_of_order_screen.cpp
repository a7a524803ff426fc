/*
 * A repeating timer drives this screen: each tick moves the dots on and reads the configuration
 * again, so a changed name or status shows without a restart.
 */
#include "features/status/out_of_order_screen.h"

#include "core/config/kiosk_config.h"
#include "core/base/clock.h"

OutOfOrderScreenState::OutOfOrderScreenState(QObject* parent)
    : QObject(parent)
{
    readConfig();
    m_dotTimer.setInterval(Clock::realDuration(dotInterval));
    connect(&m_dotTimer, &QTimer::timeout, this, &OutOfOrderScreenState::advance);
    m_dotTimer.start();
}

QString OutOfOrderScreenState::_dots() const
{
    return QString(m_dotCount, QLatin1Char('.'));
}

void OutOfOrderScreenState::advance()
{
    m_dotCount = (m_dotCount + 1) % 4;
    // Its changed signal also publishes the new dot count, so the count has to move first.
    readConfig();
}

void OutOfOrderScreenState::readConfig()
{
    m_light = !KioskConfig::allStatusesActive();
    m_kioskName = KioskConfig::kioskName();
    m_vendorName = KioskConfig::vendorName();
    m_branchName = KioskConfig::branchName();
    emit changed();
}

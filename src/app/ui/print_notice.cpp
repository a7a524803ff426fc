/*
 * Holds the notice's text and shown flag, which show() sets and a single-shot timer clears; both
 * steps emit changed().
 */
#include "ui/print_notice.h"

#include "core/base/clock.h"

#include <QQmlEngine>

PrintNotice::PrintNotice(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_shown = false;
        emit changed();
    });
}

PrintNotice* PrintNotice::instance()
{
    static auto* notice = new PrintNotice;
    return notice;
}

PrintNotice* PrintNotice::create(QQmlEngine*, QJSEngine*)
{
    // Without this the QML engine would own the singleton and delete it along with itself.
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void PrintNotice::show(const QString& text)
{
    m_text = text;
    m_shown = true;
    m_timer.start(Clock::realMs(showFor));
    emit changed();
}

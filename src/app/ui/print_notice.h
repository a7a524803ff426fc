#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class QQmlEngine;
class QJSEngine;

// The floating green notice that follows a staff print that went through. It lives in the root
// view's overlay layer, above whichever screen started the print.
class PrintNotice : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)

public:
    static constexpr std::chrono::seconds showFor{3};

    static PrintNotice* instance();
    static PrintNotice* create(QQmlEngine*, QJSEngine*);

    QString text() const { return m_text; }
    bool shown() const { return m_shown; }

    // Shows the text for showFor of kiosk time; a new text starts the time again.
    void show(const QString& text);

signals:
    void changed();

private:
    explicit PrintNotice(QObject* parent = nullptr);

    QString m_text;
    bool m_shown = false;
    QTimer m_timer;
};

#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The editable text of a field that the on-screen keyboard types into. The screen owns it, the
// field shows it and the keyboard changes it; listeners hear every change through textChanged.
class TextEditingController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the screen that shows the field")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    explicit TextEditingController(QObject* parent = nullptr);

    QString text() const { return m_text; }
    // Replaces the whole value; the field puts its cursor at the end.
    void setText(const QString& text);
    Q_INVOKABLE void clear() { setText({}); }

signals:
    void textChanged();

private:
    QString m_text;
};

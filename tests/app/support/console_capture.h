/*
 * Takes over Qt's message handler on construction and puts the previous one back on destruction,
 * keeping the text of each message in between for tests to search.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the console lines while it lives.
class ConsoleCapture
{
public:
    ConsoleCapture() { s_lines.clear(); m_previous = qInstallMessageHandler(&ConsoleCapture::handle); }
    ~ConsoleCapture() { qInstallMessageHandler(m_previous); }
    static QStringList lines() { return s_lines; }

    // The lines that hold any of the secrets.
    static QStringList linesHolding(const QStringList& secrets)
    {
        QStringList found;
        for (const QString& line : s_lines) {
            for (const QString& secret : secrets) {
                // An empty secret would match every line, so it is skipped; a line holding two
                // secrets is listed twice.
                if (!secret.isEmpty() && line.contains(secret))
                    found.append(line);
            }
        }
        return found;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { s_lines.append(message); }
    // Static because Qt's handler is a plain function without an object; the lines stay readable
    // until the next capture clears them.
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

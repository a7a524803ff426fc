#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <utility>

// The fake-backend program as the demo runs it, in a process of its own that a test can kill as a
// power cut would and start again on the same folders.
class FakeBackendProgram
{
public:
    FakeBackendProgram(const QString& program, const QStringList& arguments);
    ~FakeBackendProgram();

    // Waits for "listening on <origin>"; false when the program ends first.
    bool listening();
    QUrl origin() const;
    // The address a line "export <name>=<address>" of its output gave.
    QUrl exported(const QString& name) const;
    QString output() const { return QString::fromUtf8(m_output); }

    // Ends the program at once, as a crash or a power cut does.
    void kill();
    // The program's exit code and output once it ended by itself.
    std::pair<int, QString> ended();

private:
    QProcess m_process;
    QByteArray m_output;
};

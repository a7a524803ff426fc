/*
 * Runs the fake backend as a child process and learns its addresses from what it prints.
 * listening() has to succeed before origin() or exported() can be relied on, since both search the
 * output gathered so far. All output collects in one buffer, which listening() and ended() fill.
 */
#include "fake_backend_program.h"

#include <QRegularExpression>

#include <csignal>

namespace {

const QRegularExpression& listeningOn()
{
    static const QRegularExpression line(QStringLiteral("listening on (\\S+)"));
    return line;
}

}  // namespace

FakeBackendProgram::FakeBackendProgram(const QString& program, const QStringList& arguments)
{
    m_process.setProgram(program);
    // Port 0 lets the system pick a free port, so programs running side by side do not collide;
    // the real one is read from the "listening on" line.
    m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start();
}

FakeBackendProgram::~FakeBackendProgram()
{
    kill();
}

bool FakeBackendProgram::listening()
{
    // Searches the whole buffer each time, as the line may arrive in several pieces. The ten
    // seconds apply to each wait for more output, not to the total.
    while (!listeningOn().match(output()).hasMatch()) {
        if (!m_process.waitForReadyRead(10000))
            return false;
        m_output += m_process.readAll();
    }
    return true;
}

QUrl FakeBackendProgram::origin() const
{
    return QUrl(listeningOn().match(output()).captured(1));
}

QUrl FakeBackendProgram::exported(const QString& name) const
{
    const QRegularExpression line(QStringLiteral("export ") + name + QStringLiteral("=(\\S+)"));
    return QUrl(line.match(output()).captured(1));
}

void FakeBackendProgram::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_process.processId()), SIGKILL);
    // Collects the ended process, so that its port is free before a test starts the program again.
    m_process.waitForFinished();
}

std::pair<int, QString> FakeBackendProgram::ended()
{
    m_process.waitForFinished();
    m_output += m_process.readAll();
    return {m_process.exitCode(), output()};
}

#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QString>

// Where the kiosk run by a program keeps its session: a folder under PUBLIC named after the MD5 of
// the program's path as the platform spells it, lower-cased (the kiosk's installation id).
inline QString kioskSessionFolder(const QString& programPath)
{
    const QString program = QDir::toNativeSeparators(programPath).toLower();
    const QString appId = QString::fromLatin1(QCryptographicHash::hash(program.toUtf8(), QCryptographicHash::Md5).toHex());
    return QDir(qEnvironmentVariable("PUBLIC")).filePath(QStringLiteral("KioskApp/") + appId);
}

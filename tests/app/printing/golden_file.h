#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

// Golden files live beside the tests in golden/. Running the tests with KIOSK_UPDATE_GOLDEN=1
// writes the current output into them instead of comparing: the one deliberate step to update.
namespace golden {

inline QString path(const QString& name)
{
    return qEnvironmentVariable("KIOSK_SOURCE_DIR") + QStringLiteral("/tests/app/printing/golden/") + name;
}

// Compares line by line, so a failure names the first line that differs.
inline void compare(const QString& name, const QString& actual)
{
    QFile file(path(name));
    if (qEnvironmentVariableIntValue("KIOSK_UPDATE_GOLDEN") == 1) {
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        file.write(actual.toUtf8());
        return;
    }
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path(name) + QStringLiteral(": ") + file.errorString()));
    const QStringList expected = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QStringList lines = actual.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < std::min(expected.size(), lines.size()); ++i) {
        const QByteArray where = QStringLiteral("%1 line %2").arg(name).arg(i + 1).toUtf8();
        QVERIFY2(lines[i] == expected[i],
                 qPrintable(QString::fromUtf8(where) + QStringLiteral("\n   actual: ") + lines[i] +
                            QStringLiteral("\n expected: ") + expected[i]));
    }
    QCOMPARE(lines.size(), expected.size());
}

}  // namespace golden

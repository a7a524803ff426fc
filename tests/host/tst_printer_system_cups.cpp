#include "printer_system.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The Linux printing's own part that runs without a CUPS scheduler: ports as device files.
class TestPrinterSystemCups : public QObject
{
    Q_OBJECT

private slots:
    void portDevicePath_data();
    void portDevicePath();
    void directWriteReachesTheDeviceFile();
    void directWriteToAMissingDevice();
};

void TestPrinterSystemCups::portDevicePath_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("path");

    QTest::newRow("empty") << "" << "";
    QTest::newRow("a device file") << "/dev/usb/lp0" << "/dev/usb/lp0";
    QTest::newRow("parallel queue") << "parallel:/dev/lp0" << "/dev/lp0";
    QTest::newRow("serial queue with options") << "serial:/dev/ttyUSB0?baud=38400+bits=8" << "/dev/ttyUSB0";
    QTest::newRow("file queue with an empty authority") << "file:///dev/usb/lp1" << "/dev/usb/lp1";
    QTest::newRow("file queue") << "file:/dev/usb/lp1" << "/dev/usb/lp1";
    QTest::newRow("file queue on another host") << "file://host/dev/lp0" << "";
    QTest::newRow("usb queue") << "usb://EPSON/TM-T20II?serial=X" << "";
    QTest::newRow("network queue") << "socket://192.168.1.50:9100" << "";
}

void TestPrinterSystemCups::portDevicePath()
{
    QFETCH(QString, port);
    QFETCH(QString, path);
    QCOMPARE(QString::fromStdString(PortDevicePath(port.toStdString())), path);
}

void TestPrinterSystemCups::directWriteReachesTheDeviceFile()
{
    QTemporaryDir folder;
    const QString device = folder.filePath(QStringLiteral("lp0"));
    QFile file(device);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const std::vector<uint8_t> bytes{0x1b, 0x40, 'O', 'K', 0x0a};

    size_t written = 0;
    std::string message;
    QVERIFY(CreateSystemPrinterSystem()->WriteDirectToPort("parallel:" + device.toStdString(), bytes, written,
                                                           message));

    QCOMPARE(written, bytes.size());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\x1b@OK\n"));
}

void TestPrinterSystemCups::directWriteToAMissingDevice()
{
    QTemporaryDir folder;
    const std::string device = folder.filePath(QStringLiteral("lp9")).toStdString();

    size_t written = 0;
    std::string message;
    QVERIFY(!CreateSystemPrinterSystem()->WriteDirectToPort(device, {0x0a}, written, message));

    QCOMPARE(written, size_t(0));
    QCOMPARE(QString::fromStdString(message),
             QString::fromStdString("Cannot open port '" + device +
                                    "' directly (error 2). Port not found. Ensure the printer is connected."));
}

QTEST_GUILESS_MAIN(TestPrinterSystemCups)
#include "tst_printer_system_cups.moc"

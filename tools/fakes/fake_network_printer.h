#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <memory>

class QTcpServer;
class QTcpSocket;

// A kitchen printer on the network, speaking raw TCP as port 9100 printers do: it listens on
// 127.0.0.1, records the bytes of every connection the kiosk opens and closes, and misbehaves when
// told. Runs on the thread's event loop, beside the code under test; the program fake-printer runs
// it for the demo and shows each ticket as text.
class FakeNetworkPrinter : public QObject
{
    Q_OBJECT

public:
    enum class Behaviour {
        print,      // reads every byte; a ticket is complete when the kiosk closes
        refuse,     // nothing listens on the port: connections are refused
        stall,      // never answers a connection: its queue is full
        reset,      // resets the connection as soon as bytes arrive
        neverRead,  // takes the connection and never reads a byte
    };

    explicit FakeNetworkPrinter(QObject* parent = nullptr);
    ~FakeNetworkPrinter() override;

    // Port 0 takes a free port, kept for the printer's life.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString errorString() const;

    void setBehaviour(Behaviour behaviour);
    // The complete tickets, oldest first.
    QList<QByteArray> received() const;

signals:
    void ticketReceived(const QByteArray& bytes);

private:
    bool open(int backlog);
    void acceptConnections();
    void take(QTcpSocket* socket);

    std::unique_ptr<QTcpServer> m_server;
    quint16 m_port = 0;
    QString m_error;
    Behaviour m_behaviour = Behaviour::print;
    std::unique_ptr<QTcpSocket> m_queueFiller;
    QList<QByteArray> m_received;
};

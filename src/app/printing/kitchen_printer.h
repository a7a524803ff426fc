#pragma once

#include "printing/receipt_order.h"
#include "core/base/clock.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

// Kiosk time. A printer that stops taking bytes or holds the close never freezes the order.
struct KitchenPrinterLimits {
    Clock::Duration connect = std::chrono::seconds(4);
    Clock::Duration send = std::chrono::seconds(10);  // the write and the close
};

// A connection to the kitchen printer that failed: the time limit passed, or the socket reported an
// error (with the system's error number where one is known, else 0).
class KitchenPrinterError : public std::runtime_error
{
public:
    enum class Kind { TimedOut, Socket };

    KitchenPrinterError(Kind kind, const QString& message, int systemCode = 0);

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    int systemCode() const { return m_systemCode; }

private:
    Kind m_kind;
    QString m_message;
    int m_systemCode;
};

// The kitchen's network printer: each ticket goes whole over a raw TCP connection of its own
// (port 9100 unless set), which is closed once the bytes are out; nothing is read back.
class KitchenPrinter
{
public:
    using Limits = KitchenPrinterLimits;

    // The kitchen ticket of a placed order, when the stored printer settings switch the kitchen
    // printer on and give its address. Nothing when it was sent or there is no kitchen printer;
    // otherwise the reason it was not sent, for people.
    static QCoro::Task<std::optional<QString>> printOrderTicket(ReceiptOrder order, Limits limits = {});

    // Connects to the address (four decimal octets, see printer_address), asks for the document
    // once connected, writes it and closes; an empty document only opens and closes the connection.
    // Throws KitchenPrinterError, whose text names what happened ("timed out", "refused",
    // "unreachable").
    static QCoro::Task<> send(QString address, quint16 port, std::function<QByteArray()> document, Limits limits);

    // send, with nothing when the document went out, else the failure's text.
    static QCoro::Task<std::optional<QString>> sendDocument(QString address, quint16 port,
                                                            std::function<QByteArray()> document, Limits limits);

    // The text for people of a failure of sendDocument, chosen by what the failure names.
    static QString failureText(const QString& address, quint16 port, const QString& error);
};

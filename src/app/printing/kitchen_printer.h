#pragma once

#include "printing/receipt_order.h"
#include "core/base/clock.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// Kiosk time. A printer that stops taking bytes or holds the close never freezes the order.
struct KitchenPrinterLimits {
    Clock::Duration connect = std::chrono::seconds(4);
    Clock::Duration send = std::chrono::seconds(10);  // the write and the close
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

    // Connects, asks for the document once connected, writes it and closes. Nothing when it was
    // sent, else the failure's text naming what happened ("timed out", "refused", "unreachable").
    static QCoro::Task<std::optional<QString>> sendDocument(QString address, quint16 port,
                                                            std::function<QByteArray()> document, Limits limits);

    // The text for people of a failure of sendDocument, chosen by what the failure names.
    static QString failureText(const QString& address, quint16 port, const QString& error);
};

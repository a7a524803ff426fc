#pragma once

#include "core/base/json.h"
#include "core/session/kiosk_storage.h"
#include "payments/payment_journal.h"
#include "platform/data_protection.h"

#include <QFile>
#include <QString>

#include <optional>
#include <string>

// Whether the session file, read from the disk the moment this is called, says that someone may
// act by hand on the payment: what a kiosk killed right then would find after its restart.
inline bool actedByHandOnDisk(const QString& entryId)
{
    QFile file(KioskStorage::_filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::optional<std::string> opened = DataProtection::unprotect(file.readAll().toStdString());
    if (!opened)
        return false;
    const Json session = Json::parse(*opened, nullptr, false);
    if (!session.is_object() || !session.contains("payment_journal") || !session["payment_journal"].is_array())
        return false;
    for (const Json& stored : session["payment_journal"]) {
        const std::optional<PaymentJournalEntry> entry = PaymentJournalEntry::fromJson(stored);
        if (entry && entry->id == entryId)
            return entry->actedByHand;
    }
    return false;
}

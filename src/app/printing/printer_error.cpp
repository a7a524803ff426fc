/*
 * Holds the message twice: as UTF-8 for what(), unchanged for message().
 */
#include "printing/printer_error.h"

PrinterError::PrinterError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

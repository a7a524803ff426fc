/*
 * Keeps one factory per process, built on first use and shared by reference.
 */
#include "payments/payment_terminal_factory.h"

PaymentTerminalFactory& PaymentTerminalFactory::instance()
{
    static PaymentTerminalFactory factory;
    return factory;
}

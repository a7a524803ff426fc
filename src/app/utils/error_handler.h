#pragma once

#include <QString>

#include <exception>

// The kiosk's shared error policy.
class ErrorHandler
{
public:
    // A lost network, as opposed to any other failure: typed transport failures by their kind,
    // anything else by the markers in its text.
    static bool isNetworkError(const std::exception& error);
    static bool isNetworkError(const QString& errorText);

    // The text a customer sees: the offline notice for a network failure, otherwise the error's
    // text without its first "Exception: ", trimmed.
    static QString getFriendlyError(const std::exception& error);
    static QString getFriendlyError(const QString& errorText);
};

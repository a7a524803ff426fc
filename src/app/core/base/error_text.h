#pragma once

#include <QString>

#include <exception>

// How a failure reads: whether it is a lost network, and the text a customer sees for it.
namespace error_text {

// A lost network, as opposed to any other failure: typed transport failures by their kind,
// anything else by the markers in its text.
bool isNetworkError(const std::exception& error);
bool isNetworkError(const QString& errorText);

// The offline notice for a network failure, otherwise the error's text without its first
// "Exception: ", trimmed.
QString friendly(const std::exception& error);
QString friendly(const QString& errorText);

}  // namespace error_text

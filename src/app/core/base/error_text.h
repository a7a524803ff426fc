#pragma once

#include <QString>

#include <exception>

// How a failure reads: whether it is a lost network, and the text a customer sees for it.
namespace error_text {

// A lost network, as opposed to any other failure: only a typed transport failure of a
// connectivity kind. A message is never read for it: a backend refusal may well mention
// "connection refused" and still be a refusal.
bool isNetworkError(const std::exception& error);

// The offline notice for a network failure, otherwise the error's text without its first
// "Exception: ", trimmed. A bare text is never a network failure.
QString friendly(const std::exception& error);
QString friendly(const QString& errorText);

}  // namespace error_text

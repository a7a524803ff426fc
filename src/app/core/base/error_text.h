#pragma once

#include <QString>

#include <exception>

// How a failure reads: whether it is a lost network, and the text a customer sees for it.
namespace error_text {

// A lost network, as opposed to any other failure: only a typed transport failure of a
// connectivity kind. A message is never read for it: a backend refusal may well mention
// "connection refused" and still be a refusal.
bool isNetworkError(const std::exception& error);

// An error's text without its first "Exception: ", wherever it stands, together with the name of
// the type that may stand before it: "TimeoutException: the request timed out" reads "the
// request timed out", not "Timeoutthe request timed out".
QString withoutFirstExceptionPrefix(const QString& errorText);
// The same for every "Exception: " in the text.
QString withoutExceptionPrefixes(const QString& errorText);

// The offline notice for a network failure, otherwise the error's text without its first
// "Exception: " (as above), trimmed. A bare text is never a network failure.
QString friendly(const std::exception& error);
QString friendly(const QString& errorText);

}  // namespace error_text

/*
 * Builds the backend's JSON replies; unauthenticated() is failure() with a fixed status and text.
 */
#include "backend_envelope.h"

namespace BackendEnvelope {

FakeHttpReply success(const nlohmann::ordered_json& data, const QString& message)
{
    nlohmann::ordered_json body = {{"success", true}};
    if (!message.isEmpty())
        body["message"] = message.toStdString();
    body["data"] = data;
    return FakeHttpReply::json(200, body);
}

FakeHttpReply failure(int status, const QString& message, const nlohmann::ordered_json& errors)
{
    nlohmann::ordered_json body = {{"success", false}, {"message", message.toStdString()}};
    // A discarded value means that no errors were given, while a null one would still be written
    // to the body.
    if (!errors.is_discarded())
        body["errors"] = errors;
    return FakeHttpReply::json(status, body);
}

FakeHttpReply unauthenticated()
{
    return failure(401, "Unauthenticated.");
}

}  // namespace BackendEnvelope

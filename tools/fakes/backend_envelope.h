#pragma once

#include "fake_http_reply.h"

#include <QString>

#include <nlohmann/json.hpp>

// The backend's reply envelope: {"success": true, "data": ...}, or "success" false with the text to
// show under "message" (and, for validation failures, the fields under "errors").
namespace BackendEnvelope {

FakeHttpReply success(const nlohmann::ordered_json& data, const QString& message = {});
FakeHttpReply failure(int status, const QString& message,
                      const nlohmann::ordered_json& errors = nlohmann::ordered_json::value_t::discarded);
FakeHttpReply unauthenticated();

}  // namespace BackendEnvelope

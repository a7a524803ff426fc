#pragma once

#include "fake_http_reply.h"
#include "fake_http_request.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The account a fake Dojo serves: requests must name its key, and its reseller and software-house
// ids when it has them (and no such id when it has none).
struct FakeDojoAccount
{
    QString apiKey;
    QString resellerId;
    QString softwareHouseId;
};

// What Dojo's API holds its callers to, and the shape of its refusals.
namespace FakeDojoRules {

inline constexpr QByteArrayView kApiVersion = "2026-02-27";

// Reads carry no body type; writes carry JSON; the two cancels name no reseller.
enum class CallKind { Read, Write, Cancel };

struct Breach
{
    int status = 400;
    QString rule;
};

// The first header rule the request breaks; none when it keeps them all.
std::optional<Breach> checkHeaders(const FakeHttpRequest& request, CallKind kind, const FakeDojoAccount& account);

// Field name to its problems, as Dojo's validation answers; an empty object for a sound body.
nlohmann::ordered_json intentErrors(const nlohmann::ordered_json& body);
nlohmann::ordered_json sessionErrors(const nlohmann::ordered_json& body);

// A problem-details body: "title", "status", and "detail" and "errors" when given.
FakeHttpReply problem(int status, const QString& title, const QString& detail = {},
                      const nlohmann::ordered_json& errors = nlohmann::ordered_json::object());
// The usual title of a status, for refusals that name nothing more.
QString titleOf(int status);

}  // namespace FakeDojoRules

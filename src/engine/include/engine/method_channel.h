#pragma once

#include <engine/binary_messenger.h>
#include <engine/encodable_value.h>
#include <engine/method_call.h>
#include <engine/method_result.h>

#include <functional>
#include <memory>
#include <string>

namespace engine {

using MethodCallHandler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

// A named channel of method calls over a messenger, with the standard method codec.
//
// The handling side gets each call with a result object. A result destroyed without an answer
// answers "not implemented" (with a warning), so no caller is left waiting. A call that cannot be
// decoded gets the empty reply too.
//
// The calling side gets the answer in a result object: the empty reply is not implemented, and a
// reply that cannot be decoded is the error "MALFORMED_REPLY".
class MethodChannel
{
public:
    MethodChannel(BinaryMessenger* messenger, std::string name);
    // Removes the handler this channel set, so no call reaches an object that is gone.
    ~MethodChannel();
    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;

    const std::string& name() const { return m_name; }

    // Sets or, with an empty handler, removes the call handler.
    void setMethodCallHandler(MethodCallHandler handler);
    void invokeMethod(const std::string& method, const EncodableValue& arguments = EncodableValue(),
                      std::unique_ptr<MethodResult> result = nullptr);

private:
    BinaryMessenger* m_messenger;
    std::string m_name;
    bool m_handlerSet = false;
};

}  // namespace engine

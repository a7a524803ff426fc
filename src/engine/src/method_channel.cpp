/*
 * Carries method calls over a binary messenger in both directions. Incoming bytes are decoded and
 * handed to the channel's handler with a result object that encodes the answer into the
 * messenger's reply. Outgoing calls are encoded, and their reply is decoded into one of the three
 * answers of the caller's result. An empty reply means "not implemented" both ways; it cannot be
 * mistaken for an envelope, because an envelope starts with a flag byte.
 */
#include <engine/method_channel.h>

#include <engine/standard_codec.h>

#include <cstdio>

namespace engine {

namespace {

// Answers a call over the messenger; destroyed unanswered, it answers "not implemented".
class ReplyMethodResult final : public MethodResult
{
public:
    ReplyMethodResult(std::string channel, std::string method, BinaryReply reply)
        : m_channel(std::move(channel)), m_method(std::move(method)), m_reply(std::move(reply))
    {
    }

    // The fallback has to run here, while the reply and the override still exist; from the base
    // destructor the call could no longer reach notImplementedInternal.
    ~ReplyMethodResult() override
    {
        if (hasReplied())
            return;
        std::fprintf(stderr, "[Engine] No answer to '%s' on %s; answering not implemented\n", m_method.c_str(),
                     m_channel.c_str());
        notImplemented();
    }

protected:
    void successInternal(const EncodableValue& result) override
    {
        m_reply(StandardMethodCodec::encodeSuccessEnvelope(result));
    }
    void errorInternal(const std::string& code, const std::string& message, const EncodableValue& details) override
    {
        m_reply(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
    }
    void notImplementedInternal() override { m_reply({}); }

private:
    std::string m_channel;
    std::string m_method;
    BinaryReply m_reply;
};

}  // namespace

MethodChannel::MethodChannel(BinaryMessenger* messenger, std::string name)
    : m_messenger(messenger), m_name(std::move(name))
{
}

MethodChannel::~MethodChannel()
{
    // A channel that only sends must not clear the name, since another channel object may have set
    // the handler for it.
    if (m_handlerSet)
        m_messenger->setMessageHandler(m_name, nullptr);
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler)
{
    m_handlerSet = bool(handler);
    if (!handler) {
        m_messenger->setMessageHandler(m_name, nullptr);
        return;
    }
    // The lambda owns copies of the name and the handler instead of capturing this, so a call in
    // progress does not depend on the channel object.
    m_messenger->setMessageHandler(
        m_name, [name = m_name, handler = std::move(handler)](const std::vector<uint8_t>& message, BinaryReply reply) {
            std::optional<MethodCall> call = StandardMethodCodec::decodeMethodCall(message);
            if (!call) {
                std::fprintf(stderr, "[Engine] Undecodable method call on %s\n", name.c_str());
                // Answered all the same, so that the sender is not left waiting for a reply.
                reply({});
                return;
            }
            handler(*call, std::make_unique<ReplyMethodResult>(name, call->methodName(), std::move(reply)));
        });
}

void MethodChannel::invokeMethod(const std::string& method, const EncodableValue& arguments,
                                 std::unique_ptr<MethodResult> result)
{
    std::vector<uint8_t> message = StandardMethodCodec::encodeMethodCall(MethodCall(method, arguments));
    if (!result) {
        m_messenger->send(m_name, std::move(message));
        return;
    }
    // std::function needs a copyable callable; the reply arrives once.
    std::shared_ptr<MethodResult> shared = std::move(result);
    m_messenger->send(m_name, std::move(message), [shared](const std::vector<uint8_t>& reply) {
        if (reply.empty()) {
            shared->notImplemented();
            return;
        }
        std::optional<MethodEnvelope> envelope = StandardMethodCodec::decodeEnvelope(reply);
        if (!envelope)
            shared->error("MALFORMED_REPLY", "The reply could not be decoded.");
        else if (const MethodError* error = std::get_if<MethodError>(&*envelope))
            shared->error(error->code, error->message, error->details);
        else
            shared->success(std::get<EncodableValue>(*envelope));
    });
}

}  // namespace engine

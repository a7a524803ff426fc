#pragma once

#include <engine/encodable_value.h>

#include <functional>
#include <string>

namespace engine {

// The answer to one method call: exactly one of success, error or not implemented. Only the first
// use counts; a later one is dropped with a warning on stderr, so a caller never sees two answers.
class MethodResult
{
public:
    MethodResult() = default;
    virtual ~MethodResult() = default;
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    void success(const EncodableValue& result = EncodableValue());
    void error(const std::string& code, const std::string& message = std::string(),
               const EncodableValue& details = EncodableValue());
    void notImplemented();

protected:
    bool hasReplied() const { return m_replied; }

    virtual void successInternal(const EncodableValue& result) = 0;
    virtual void errorInternal(const std::string& code, const std::string& message,
                               const EncodableValue& details) = 0;
    virtual void notImplementedInternal() = 0;

private:
    bool claim(const char* use);

    bool m_replied = false;
};

// A result that hands the answer to callbacks, for the calling side of a channel. A missing
// callback ignores that kind of answer.
class MethodResultFunctions final : public MethodResult
{
public:
    using SuccessHandler = std::function<void(const EncodableValue& result)>;
    using ErrorHandler =
        std::function<void(const std::string& code, const std::string& message, const EncodableValue& details)>;
    using NotImplementedHandler = std::function<void()>;

    MethodResultFunctions(SuccessHandler onSuccess, ErrorHandler onError, NotImplementedHandler onNotImplemented);

protected:
    void successInternal(const EncodableValue& result) override;
    void errorInternal(const std::string& code, const std::string& message, const EncodableValue& details) override;
    void notImplementedInternal() override;

private:
    SuccessHandler m_onSuccess;
    ErrorHandler m_onError;
    NotImplementedHandler m_onNotImplemented;
};

}  // namespace engine

/*
 * Makes sure a method call gets one answer. The three public methods pass through claim, and the
 * first to arrive goes on to its Internal override, while later ones are logged and dropped.
 * MethodResultFunctions turns those overrides into calls of the functions it was built with.
 */
#include <engine/method_result.h>

#include <cstdio>

namespace engine {

bool MethodResult::claim(const char* use)
{
    if (m_replied) {
        std::fprintf(stderr, "[Engine] Method result used again (%s); only the first answer counts\n", use);
        return false;
    }
    // Set before the override runs, so a second answer given from inside it is already refused.
    m_replied = true;
    return true;
}

void MethodResult::success(const EncodableValue& result)
{
    if (claim("success"))
        successInternal(result);
}

void MethodResult::error(const std::string& code, const std::string& message, const EncodableValue& details)
{
    if (claim("error"))
        errorInternal(code, message, details);
}

void MethodResult::notImplemented()
{
    if (claim("not implemented"))
        notImplementedInternal();
}

MethodResultFunctions::MethodResultFunctions(SuccessHandler onSuccess, ErrorHandler onError,
                                             NotImplementedHandler onNotImplemented)
    : m_onSuccess(std::move(onSuccess)), m_onError(std::move(onError)), m_onNotImplemented(std::move(onNotImplemented))
{
}

void MethodResultFunctions::successInternal(const EncodableValue& result)
{
    // With an empty function the outcome is ignored, yet the result still counts as answered,
    // because claim ran first.
    if (m_onSuccess)
        m_onSuccess(result);
}

void MethodResultFunctions::errorInternal(const std::string& code, const std::string& message,
                                          const EncodableValue& details)
{
    if (m_onError)
        m_onError(code, message, details);
}

void MethodResultFunctions::notImplementedInternal()
{
    if (m_onNotImplemented)
        m_onNotImplemented();
}

}  // namespace engine

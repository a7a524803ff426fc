#pragma once

#include <engine/encodable_value.h>

#include <string>
#include <utility>

namespace engine {

// One call on a method channel: a method name and one argument value.
class MethodCall
{
public:
    MethodCall(std::string methodName, EncodableValue arguments)
        : m_methodName(std::move(methodName)), m_arguments(std::move(arguments))
    {
    }

    const std::string& methodName() const { return m_methodName; }
    const EncodableValue& arguments() const { return m_arguments; }

private:
    std::string m_methodName;
    EncodableValue m_arguments;
};

}  // namespace engine

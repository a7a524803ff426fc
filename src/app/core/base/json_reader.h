#pragma once

#include "core/base/json.h"

#include <stdexcept>
#include <string_view>

// A text the kiosk will not read as JSON. The message names the byte offset or the bound that was
// passed, never the text around it, which may hold a token.
class JsonReadError : public std::runtime_error
{
public:
    JsonReadError(const std::string& message, bool overBound)
        : std::runtime_error(message)
        , m_overBound(overBound)
    {
    }

    // True when the text is JSON but passes one of the reader's bounds.
    bool overBound() const { return m_overBound; }

private:
    bool m_overBound;
};

// Reads every JSON text that comes from outside (replies, the session file) within a fixed bound:
// nesting is limited, so nothing downstream (copies, comparisons, the writer) recurses deeper than
// the kiosk's own documents need. A key given twice keeps its first place and its last value.
namespace json_reader {

// The kiosk's own documents nest fewer than ten levels.
inline constexpr int maxDepth = 64;

// Throws JsonReadError.
Json parse(std::string_view text);

}  // namespace json_reader

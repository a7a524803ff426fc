#pragma once

#include "core/base/json.h"

#include <QByteArray>

#include <stdexcept>
#include <string_view>

#include <qcoro/qcorotask.h>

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

// Reads every JSON text that comes from outside (replies, the session file) within fixed bounds:
// nesting is limited, so nothing downstream (copies, comparisons, the writer) recurses deeper than
// the kiosk's own documents need, and an object is built in time linear in its number of keys (the
// ordered map alone looks a key up by looking at every key before it). A key given twice keeps its
// first place and its last value.
namespace json_reader {

// The kiosk's own documents nest fewer than ten levels.
inline constexpr int maxDepth = 64;
// Texts longer than this are read on the thread pool, so the UI thread only waits for them.
inline constexpr qsizetype inlineBytes = 128 * 1024;

// Throws JsonReadError.
Json parse(std::string_view text);
// The same, with a discarded value in place of the failure.
Json parseOrDiscarded(std::string_view text);
// The same, on the thread pool for a long text.
QCoro::Task<Json> parseInBackground(QByteArray text);

}  // namespace json_reader

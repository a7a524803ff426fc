/*
 * Holds one process-wide callback, asked afresh at each call; until one is set the name is
 * "Unknown".
 */
#include "core/base/current_screen.h"

namespace {

std::function<QString()>& source()
{
    static std::function<QString()> current;
    return current;
}

}  // namespace

QString currentScreenName()
{
    return source() ? source()() : QStringLiteral("Unknown");
}

void setCurrentScreenNameSource(std::function<QString()> current)
{
    source() = std::move(current);
}

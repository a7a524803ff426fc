#pragma once

#include <QString>

#include <functional>

// The name of the screen on top, for reports made below the views; the navigator is its source.
QString currentScreenName();
void setCurrentScreenNameSource(std::function<QString()> source);

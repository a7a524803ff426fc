#pragma once

#include "shell/navigator.h"

// Pushes a route without waiting for it to close; its result is not wanted.
void pushRoute(Navigator::Route route);

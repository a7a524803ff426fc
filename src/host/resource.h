#pragma once

// The program's icon; the window class loads it by this id.
#define IDI_APP_ICON 101

#pragma once

// Gives the process a console of its own and points the standard output and error streams at it.
void AttachDebugConsole();

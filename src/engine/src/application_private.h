#pragma once

class QGuiApplication;

namespace engine {

// The process's QGuiApplication, made here when the process has none; null when the process runs
// a Qt application without a GUI.
QGuiApplication* ensureApplication();

}  // namespace engine

#pragma once

#include <engine/binary_messenger.h>

#include <memory>
#include <vector>

namespace engine {

// A native plug-in; its registrar owns it from registration until the engine shuts down.
class Plugin
{
public:
    virtual ~Plugin() = default;
};

// What the engine hands out per plug-in name: the messenger for the plug-in's channels, and a
// home for the plug-in itself.
class PluginRegistrar
{
public:
    explicit PluginRegistrar(BinaryMessenger* messenger) : m_messenger(messenger) {}
    // Destroys the plug-ins, the last added first.
    ~PluginRegistrar();
    PluginRegistrar(const PluginRegistrar&) = delete;
    PluginRegistrar& operator=(const PluginRegistrar&) = delete;

    BinaryMessenger* messenger() const { return m_messenger; }
    void addPlugin(std::unique_ptr<Plugin> plugin);

private:
    BinaryMessenger* m_messenger;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

}  // namespace engine

/*
 * Owns the registered plug-ins and destroys them newest first, so a later one can rely on those
 * before it.
 */
#include <engine/plugin_registrar.h>

namespace engine {

PluginRegistrar::~PluginRegistrar()
{
    while (!m_plugins.empty())
        m_plugins.pop_back();
}

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin)
{
    m_plugins.push_back(std::move(plugin));
}

}  // namespace engine

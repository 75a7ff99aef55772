/*
 * Registers the IBus component described by the XML file with the running daemon, opening a bus
 * connection for this one call and releasing it before returning.
 */
#include "linux/ibus_input_sources.h"

#include <ibus.h>

namespace tavo::fe {

IBusInputSources::IBusInputSources(std::filesystem::path componentXml)
    : componentXml_(std::move(componentXml)) {}

bool IBusInputSources::registerInputMethod() {
    std::error_code ec;
    // Checked before ibus_init, so a missing file returns false without contacting the bus.
    if (!std::filesystem::is_regular_file(componentXml_, ec)) return false;
    ibus_init();
    IBusBus* bus = ibus_bus_new();
    bool registered = false;
    if (bus != nullptr && ibus_bus_is_connected(bus)) {
        IBusComponent* component = ibus_component_new_from_file(componentXml_.c_str());
        if (component != nullptr) {
            registered = ibus_bus_register_component(bus, component);
            g_object_unref(component);
        }
    }
    if (bus != nullptr) g_object_unref(bus);
    return registered;
}

}  // namespace tavo::fe

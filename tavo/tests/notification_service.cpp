/*
 * Plays the desktop notification service on a thread of its own: serve connects to the session
 * bus, registers the Notify object, asks for the name and spins a private GLib main loop until the
 * destructor quits it. onCall runs on that loop and appends each Notify request to shown_, while
 * ready and shown read from the test thread under mutex_. The name-acquired callback sets owned_
 * and wakes ready.
 */
#include "tests/notification_service.h"

#include <chrono>

namespace tavo::test {

namespace {

constexpr const char* kInterface = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

}  // namespace

// thread_ is declared last, so context_, loop_ and the mutex exist before serve starts on it.
NotificationService::NotificationService() : thread_([this] { serve(); }) {}

NotificationService::~NotificationService() {
    // Quit first, then join, since serve uses loop_ and context_ until it returns; only then are
    // they released.
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void NotificationService::serve() {
    // Made the thread's default context so the connection and its callbacks dispatch on loop_ in
    // this thread.
    g_main_context_push_thread_default(context_);
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    // A connection of its own to that address, not the shared bus; if the variable is unset or
    // connecting fails, nothing is registered, the loop still runs so the destructor can stop it,
    // and ready times out false.
    GDBusConnection* bus =
        address == nullptr
            ? nullptr
            : g_dbus_connection_new_for_address_sync(
                  address,
                  static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, nullptr, nullptr);
    guint object = 0;
    guint name = 0;
    if (bus != nullptr) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        // Static so the table outlives the registration that points at it.
        static const GDBusInterfaceVTable vtable{
            &NotificationService::onCall, nullptr, nullptr, {}};
        object =
            g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        name = g_bus_own_name_on_connection(
            bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer self) {
                auto* service = static_cast<NotificationService*>(self);
                std::lock_guard<std::mutex> lock(service->mutex_);
                service->owned_ = true;
                service->ownedChanged_.notify_all();
            },
            nullptr, this, nullptr);
    }
    g_main_loop_run(loop_);
    if (name != 0) g_bus_unown_name(name);
    if (object != 0) g_dbus_connection_unregister_object(bus, object);
    if (bus != nullptr) {
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
}

bool NotificationService::ready() {
    std::unique_lock<std::mutex> lock(mutex_);
    return ownedChanged_.wait_for(lock, std::chrono::seconds(10), [this] { return owned_; });
}

std::vector<NotificationService::Shown> NotificationService::shown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
}

void NotificationService::onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* method, GVariant* parameters,
                                 GDBusMethodInvocation* call, gpointer self) {
    auto* service = static_cast<NotificationService*>(self);
    if (g_strcmp0(method, "Notify") != 0) {
        g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   method);
        return;
    }
    const gchar* app = nullptr;
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    // Notify's arguments are app name, replaced id, icon, summary, body, actions, hints and
    // timeout, so 0, 3 and 4 are the texts kept; &s borrows the strings, which are copied into
    // Shown below.
    g_variant_get_child(parameters, 0, "&s", &app);
    g_variant_get_child(parameters, 3, "&s", &summary);
    g_variant_get_child(parameters, 4, "&s", &body);
    guint32 id = 0;
    {
        std::lock_guard<std::mutex> lock(service->mutex_);
        service->shown_.push_back({app, summary, body});
        // The id is the count after adding, so the first call gets 1 and the next 2.
        id = static_cast<guint32>(service->shown_.size());
    }
    g_dbus_method_invocation_return_value(call, g_variant_new("(u)", id));
}

}  // namespace tavo::test

/*
 * Works with the IBus daemon over an IBusBus connection and with the `preload-engines` key of the
 * IBus general schema. A GnomeInputSources member mirrors each change on GNOME's lists. enable and
 * disable change the preload list first and the desktop lists second, and report the preload code
 * ahead of the desktop one. select sets the daemon's global engine, then moves the engine to the
 * front of the desktop's recent list. register_app may restart the daemon, after which reconnect
 * replaces bus_ with a fresh connection.
 */
#include "ibus_input_sources.h"

#include <gio/gio.h>
#include <ibus.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gnome_input_sources.h"

namespace quendel {

namespace {

constexpr const char* kSchema = "org.freedesktop.ibus.general";
constexpr const char* kPreloadKey = "preload-engines";
// Where `cmake --install` puts the component under an install prefix.
constexpr const char* kComponentFile = "share/ibus/component/tavo.xml";

std::vector<std::string> read_strv(GSettings* settings, const char* key) {
    std::vector<std::string> out;
    gchar** values = g_settings_get_strv(settings, key);
    // A null array from the settings yields an empty list.
    for (gchar** v = values; v != nullptr && *v != nullptr; ++v) out.emplace_back(*v);
    g_strfreev(values);
    return out;
}

bool write_strv(GSettings* settings, const char* key, const std::vector<std::string>& values) {
    std::vector<const gchar*> raw;
    for (const std::string& v : values) raw.push_back(v.c_str());
    // g_settings_set_strv takes a null-terminated array. The pointers stay valid while `values`
    // lives.
    raw.push_back(nullptr);
    if (!g_settings_set_strv(settings, key, raw.data())) return false;
    g_settings_sync();
    return true;
}

class IbusInputSources final : public InputSources {
  public:
    // settings_ is null when the schema is missing. preloaded then returns nothing, and
    // preload_engine and unload_engine return 1.
    explicit IbusInputSources(IBusBus* bus) : bus_(bus), settings_(make_settings()) {}
    ~IbusInputSources() override {
        if (settings_ != nullptr) g_object_unref(settings_);
        g_object_unref(bus_);
    }

    int register_app(const std::string& app_path) override {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(std::filesystem::path(app_path) / kComponentFile,
                                              ec)) {
            return 1;
        }
        // The daemon reads its component folders only when it starts; one that lists the engine
        // already has it, so the user's session is not restarted for nothing.
        if (!ours_listed()) {
            // Passing TRUE asks the daemon to restart, not just to quit.
            if (!ibus_bus_exit(bus_, TRUE)) return 2;
            if (!reconnect()) return 3;
        }
        return 0;
    }

    std::vector<InputSource> list() override {
        std::vector<InputSource> sources;
        // A disconnected bus lists nothing, which ours_listed reads as not listed.
        if (!ibus_bus_is_connected(bus_)) return sources;
        const std::vector<std::string> preload = preloaded();
        GList* engines = ibus_bus_list_engines(bus_);
        for (GList* e = engines; e != nullptr; e = e->next) {
            auto* desc = IBUS_ENGINE_DESC(e->data);
            // The name is copied before the descriptions are released after the loop.
            std::string id = ibus_engine_desc_get_name(desc);
            // On GNOME an engine that IBus preloads but the desktop does not offer cannot be
            // switched to, so it is enabled only when both name it.
            const bool enabled = std::find(preload.begin(), preload.end(), id) != preload.end() &&
                                 desktop_.offers(id);
            // Every IBus engine can be made the active one.
            sources.push_back({std::move(id), enabled, true});
        }
        g_list_free_full(engines, g_object_unref);
        return sources;
    }

    int enable(const std::string& id) override {
        const int preload = preload_engine(id);
        const int desktop = desktop_.add(id);
        // Both steps run even if the first fails. For example, preload 1 and desktop 0 give 1, and
        // preload 0 and desktop 1 give 1.
        return preload != 0 ? preload : desktop;
    }

    int select(const std::string& id) override {
        const int global = ibus_bus_set_global_engine(bus_, id.c_str()) ? 0 : 1;
        const int desktop = desktop_.put_first(id);
        return global != 0 ? global : desktop;
    }

    int disable(const std::string& id) override {
        const int preload = unload_engine(id);
        const int desktop = desktop_.remove(id);
        return preload != 0 ? preload : desktop;
    }

  private:
    static GSettings* make_settings() {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema =
            source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
        // Checked first because g_settings_new aborts the process on a schema that is not
        // installed.
        if (schema == nullptr) return nullptr;
        g_settings_schema_unref(schema);
        return g_settings_new(kSchema);
    }

    int preload_engine(const std::string& id) {
        if (settings_ == nullptr) return 1;
        std::vector<std::string> preload = preloaded();
        // An engine already preloaded is success without a write.
        if (std::find(preload.begin(), preload.end(), id) != preload.end()) return 0;
        preload.push_back(id);
        return write_strv(settings_, kPreloadKey, preload) ? 0 : 1;
    }

    int unload_engine(const std::string& id) {
        if (settings_ == nullptr) return 1;
        std::vector<std::string> preload = preloaded();
        // std::erase returns how many entries went. None means no write.
        if (std::erase(preload, id) == 0) return 0;
        return write_strv(settings_, kPreloadKey, preload) ? 0 : 1;
    }

    std::vector<std::string> preloaded() const {
        return settings_ ? read_strv(settings_, kPreloadKey) : std::vector<std::string>{};
    }

    bool ours_listed() {
        const auto sources = list();
        // Exact id "tavo" here, unlike the substring match used by the caller.
        return std::any_of(sources.begin(), sources.end(),
                           [](const InputSource& s) { return s.id == "tavo"; });
    }

    // The restarted daemon takes a moment to own its address again; bounded at five seconds.
    bool reconnect() {
        // Tries every 100 ms for up to five seconds. Each try drops the old connection before
        // making a new one, so bus_ always holds a live object, even on failure.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            g_object_unref(bus_);
            bus_ = ibus_bus_new();
            if (ibus_bus_is_connected(bus_)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    IBusBus* bus_;
    GSettings* settings_;
    GnomeInputSources desktop_;
};

}  // namespace

std::unique_ptr<InputSources> connect_ibus() {
    // Must run before the first other IBus call.
    ibus_init();
    IBusBus* bus = ibus_bus_new();
    if (!ibus_bus_is_connected(bus)) {
        g_object_unref(bus);
        return nullptr;
    }
    return std::make_unique<IbusInputSources>(bus);
}

}  // namespace quendel

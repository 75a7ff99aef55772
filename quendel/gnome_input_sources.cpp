/*
 * Reads and writes two lists of type/name pairs in the GNOME input-sources schema, through one
 * GSettings object. The constructor opens that object only after checking the schema. Each public
 * call reads its list afresh, builds the new list with with_source, with_source_first or
 * without_source, and hands both lists to update. update writes only when they differ, then syncs.
 * Without a settings object every call does nothing and reports success, and offers reports true.
 */
#include "gnome_input_sources.h"

#include <algorithm>

namespace quendel {

namespace {

constexpr const char* kSchema = "org.gnome.desktop.input-sources";
constexpr const char* kSourcesKey = "sources";
constexpr const char* kRecentKey = "mru-sources";
constexpr const char* kListType = "a(ss)";
constexpr const char* kIbusType = "ibus";

// The schema only when both keys exist with the type read here: GSettings aborts the process on
// a key its schema lacks, and a desktop of another age may ship another schema under this name.
GSettings* open_settings() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return nullptr;
    // TRUE makes the lookup search the parent sources too.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
    if (schema == nullptr) return nullptr;
    bool usable = true;
    // The loop leaves `usable` true only when both keys exist and both hold `a(ss)`.
    for (const char* name : {kSourcesKey, kRecentKey}) {
        if (!g_settings_schema_has_key(schema, name)) {
            usable = false;
            break;
        }
        GSettingsSchemaKey* key = g_settings_schema_get_key(schema, name);
        usable = g_variant_type_equal(g_settings_schema_key_get_value_type(key),
                                      G_VARIANT_TYPE(kListType));
        g_settings_schema_key_unref(key);
        if (!usable) break;
    }
    // No backend and no path: the default backend and the schema's own path.
    GSettings* settings = usable ? g_settings_new_full(schema, nullptr, nullptr) : nullptr;
    g_settings_schema_unref(schema);
    return settings;
}

DesktopSources read(GSettings* settings, const char* key) {
    DesktopSources sources;
    GVariant* value = g_settings_get_value(settings, key);
    GVariantIter iter;
    g_variant_iter_init(&iter, value);
    const gchar* type = nullptr;
    const gchar* name = nullptr;
    while (g_variant_iter_next(&iter, "(&s&s)", &type, &name)) sources.push_back({type, name});
    g_variant_unref(value);
    return sources;
}

// Writes only a list that changed, so that a run with nothing to do leaves the user's settings
// and their listeners alone.
int update(GSettings* settings, const char* key, const DesktopSources& before,
           const DesktopSources& after) {
    if (after == before) return 0;
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE(kListType));
    for (const DesktopSource& s : after) {
        g_variant_builder_add(&builder, "(ss)", s.type.c_str(), s.name.c_str());
    }
    // The value built here is floating and taken by the setting. False means the key could not be
    // written, such as when it is not writable. g_settings_sync waits until pending writes reach
    // the backend.
    if (!g_settings_set_value(settings, key, g_variant_builder_end(&builder))) return 1;
    g_settings_sync();
    return 0;
}

}  // namespace

GnomeInputSources::GnomeInputSources() : settings_(open_settings()) {}

GnomeInputSources::~GnomeInputSources() {
    if (settings_ != nullptr) g_object_unref(settings_);
}

bool GnomeInputSources::offers(const std::string& engine) const {
    if (settings_ == nullptr) return true;
    const DesktopSources sources = read(settings_, kSourcesKey);
    // Only an `ibus` entry with this exact name counts.
    return std::find(sources.begin(), sources.end(), DesktopSource{kIbusType, engine}) !=
           sources.end();
}

int GnomeInputSources::add(const std::string& engine) {
    if (settings_ == nullptr) return 0;
    const DesktopSources sources = read(settings_, kSourcesKey);
    return update(settings_, kSourcesKey, sources, with_source(sources, {kIbusType, engine}));
}

int GnomeInputSources::put_first(const std::string& engine) {
    if (settings_ == nullptr) return 0;
    const DesktopSources recent = read(settings_, kRecentKey);
    return update(settings_, kRecentKey, recent, with_source_first(recent, {kIbusType, engine}));
}

int GnomeInputSources::remove(const std::string& engine) {
    if (settings_ == nullptr) return 0;
    int status = 0;
    // Both keys are tried even when the first fails. Either failure makes the result 1.
    for (const char* key : {kSourcesKey, kRecentKey}) {
        const DesktopSources sources = read(settings_, key);
        if (update(settings_, key, sources, without_source(sources, {kIbusType, engine})) != 0) {
            status = 1;
        }
    }
    return status;
}

}  // namespace quendel

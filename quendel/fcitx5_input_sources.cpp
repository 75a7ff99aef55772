/*
 * Drives fcitx5 through its controller object on the session bus, with blocking calls.
 * connect_fcitx5 first asks the bus whether the service has an owner, and only then builds the
 * object, which takes over the connection. Enabling and disabling read the current group with
 * current_group, which also stores the group's name in group_name_. They then edit the list of
 * input methods and write the whole group back with set_group, which names the group by that
 * stored value. Listing marks as enabled the methods found in the group read during the same call.
 */
#include "fcitx5_input_sources.h"

#include <gio/gio.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quendel {

namespace {

constexpr const char* kService = "org.fcitx.Fcitx5";
constexpr const char* kPath = "/controller";
constexpr const char* kInterface = "org.fcitx.Fcitx.Controller1";
// Where `cmake --install` puts the input method's file under an install prefix.
constexpr const char* kInputMethodFile = "share/fcitx5/inputmethod/tavo.conf";

using Group = std::pair<std::string, std::vector<std::pair<std::string, std::string>>>;

class Fcitx5InputSources final : public InputSources {
  public:
    explicit Fcitx5InputSources(GDBusConnection* bus) : bus_(bus) {}
    // The connection handed to the constructor is owned from then on and released here.
    ~Fcitx5InputSources() override { g_object_unref(bus_); }

    int register_app(const std::string& app_path) override {
        std::error_code ec;
        // The error-code overload keeps a missing or unreadable prefix from throwing; both give 1.
        if (!std::filesystem::is_regular_file(std::filesystem::path(app_path) / kInputMethodFile,
                                              ec)) {
            return 1;
        }
        // fcitx5 reads its add-ons when it starts and when asked to refresh; one that lists the
        // input method already has it.
        if (!listed("tavo")) {
            GVariant* reply = call("Refresh", nullptr, nullptr);
            if (reply == nullptr) return 2;
            g_variant_unref(reply);
        }
        return 0;
    }

    std::vector<InputSource> list() override {
        std::vector<InputSource> sources;
        GVariant* reply = call("AvailableInputMethods", nullptr, "(a(ssssssb))");
        if (reply == nullptr) return sources;
        const Group group = current_group();
        GVariantIter* entries = nullptr;
        g_variant_get(reply, "(a(ssssssb))", &entries);
        const gchar* unique = nullptr;
        // With `&s` the unique name is borrowed from the reply, valid until the next step. The six
        // null pointers skip the other fields.
        while (g_variant_iter_loop(entries, "(&ssssssb)", &unique, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr)) {
            // A method counts as enabled when its unique name equals the name part of an entry in
            // the current group.
            const bool enabled =
                std::any_of(group.second.begin(), group.second.end(),
                            [&](const auto& item) { return item.first == unique; });
            // Every input method of the group can be made the current one.
            sources.push_back({unique, enabled, true});
        }
        g_variant_iter_free(entries);
        g_variant_unref(reply);
        return sources;
    }

    int enable(const std::string& id) override {
        Group group = current_group();
        // An empty name means the group could not be read, so no group is written back.
        if (group_name_.empty()) return 1;
        // The new entry is written with an empty layout string.
        group.second.emplace_back(id, "");
        return set_group(group);
    }

    int select(const std::string& id) override {
        GVariant* reply = call("SetCurrentIM", g_variant_new("(s)", id.c_str()), nullptr);
        if (reply == nullptr) return 1;
        g_variant_unref(reply);
        return 0;
    }

    int disable(const std::string& id) override {
        Group group = current_group();
        if (group_name_.empty()) return 1;
        const auto removed =
            std::erase_if(group.second, [&](const auto& i) { return i.first == id; });
        // Nothing removed counts as success and skips the write.
        if (removed == 0) return 0;
        return set_group(group);
    }

  private:
    // Never with auto-start: an fcitx5 that is not running is not started by quendel.
    GVariant* call(const char* method, GVariant* args, const char* reply_type) {
        // Waits up to 10000 ms. Any failure, a timeout or a reply that does not match `reply_type`
        // returns null, and the error is dropped. A null `reply_type` leaves the reply unchecked.
        return g_dbus_connection_call_sync(bus_, kService, kPath, kInterface, method, args,
                                           reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                           G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr,
                                           nullptr);
    }

    // Goes through list, so this costs a call for the methods and two more for the group.
    bool listed(const std::string& id) {
        const std::vector<InputSource> sources = list();
        return std::any_of(sources.begin(), sources.end(),
                           [&](const InputSource& s) { return s.id == id; });
    }

    // The current group's default layout and its input methods with their layouts.
    Group current_group() {
        Group group;
        // Cleared first so that a failure at either step below leaves it empty, which enable and
        // disable read as failure.
        group_name_.clear();
        GVariant* name = call("CurrentInputMethodGroup", nullptr, "(s)");
        if (name == nullptr) return group;
        const gchar* n = nullptr;
        g_variant_get(name, "(&s)", &n);
        group_name_ = n;
        g_variant_unref(name);
        GVariant* info =
            call("InputMethodGroupInfo", g_variant_new("(s)", group_name_.c_str()), "(sa(ss))");
        if (info == nullptr) {
            group_name_.clear();
            return group;
        }
        const gchar* layout = nullptr;
        GVariantIter* items = nullptr;
        // The layout and item strings are borrowed from `info` and copied into `group` before
        // `info` is released.
        g_variant_get(info, "(&sa(ss))", &layout, &items);
        group.first = layout;
        const gchar* im = nullptr;
        const gchar* im_layout = nullptr;
        while (g_variant_iter_loop(items, "(&s&s)", &im, &im_layout)) {
            group.second.emplace_back(im, im_layout);
        }
        g_variant_iter_free(items);
        g_variant_unref(info);
        return group;
    }

    int set_group(const Group& group) {
        GVariantBuilder items;
        // The builder is consumed by the `a(ss)` argument of g_variant_new below.
        g_variant_builder_init(&items, G_VARIANT_TYPE("a(ss)"));
        for (const auto& [im, layout] : group.second) {
            g_variant_builder_add(&items, "(ss)", im.c_str(), layout.c_str());
        }
        GVariant* reply = call(
            "SetInputMethodGroupInfo",
            g_variant_new("(ssa(ss))", group_name_.c_str(), group.first.c_str(), &items), nullptr);
        if (reply == nullptr) return 1;
        g_variant_unref(reply);
        return 0;
    }

    GDBusConnection* bus_;
    std::string group_name_;
};

}  // namespace

std::unique_ptr<InputSources> connect_fcitx5() {
    // Errors are ignored; no session bus gives null.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return nullptr;
    // A failed or timed-out call leaves `has_owner` false, which is treated like an absent
    // service.
    GVariant* owner = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kService), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    gboolean has_owner = FALSE;
    if (owner != nullptr) {
        g_variant_get(owner, "(b)", &has_owner);
        g_variant_unref(owner);
    }
    if (!has_owner) {
        g_object_unref(bus);
        return nullptr;
    }
    return std::make_unique<Fcitx5InputSources>(bus);
}

}  // namespace quendel

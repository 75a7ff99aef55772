// quendel against a private D-Bus session and IBus daemon, with GSettings kept in a keyfile under
// a private folder that quendel and this test share, once with GNOME's input-sources schema
// installed and once without. Nothing is written outside that folder; every process started here
// is stopped by its PID.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <ibus.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/ibus_test_support.h"

namespace fs = std::filesystem;

namespace {

using namespace tavo::test;
using Sources = std::vector<std::pair<std::string, std::string>>;

// Group names in the keyfile that the keyfile backend writes for these two settings paths; the
// test reads and writes them directly.
constexpr const char* kDesktopGroup = "org/gnome/desktop/input-sources";
constexpr const char* kIbusGroup = "desktop/ibus/general";
// Schema files looked up in the system data folders and copied into the private ones.
constexpr const char* kIbusSchemaFile = "org.freedesktop.ibus.gschema.xml";
constexpr const char* kDesktopSchemaFile = "org.gnome.desktop.input-sources.gschema.xml";

// The installed copy of a schema file; empty when no data folder has it.
fs::path systemSchema(const char* file) {
    // GLib's system data folders are tried in order, so the first folder holding the file wins.
    for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) {
        const fs::path path = fs::path(*dir) / "glib-2.0/schemas" / file;
        if (fs::exists(path)) return path;
    }
    return {};
}

// Each test gets fresh private folders, two compiled schema folders, a session bus and an IBus
// daemon. SetUp skips the test when a program is missing and fails it when a schema file is
// absent.
class GnomeSession : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp returns from SetUp, and the test body is not run.
        for (const char* p : {"dbus-daemon", "ibus-daemon", "glib-compile-schemas"}) {
            if (!onPath(p)) GTEST_SKIP() << p << " is not installed";
        }
        // Read before anything else here asks GLib for its data folders, which it remembers.
        const fs::path ibusSchema = systemSchema(kIbusSchemaFile);
        const fs::path desktopSchema = systemSchema(kDesktopSchemaFile);
        // A failed ASSERT here returns from SetUp only; gtest then does not run the body, because
        // a fatal failure was recorded.
        ASSERT_FALSE(ibusSchema.empty()) << kIbusSchemaFile << " is not installed";
        ASSERT_FALSE(desktopSchema.empty()) << kDesktopSchemaFile << " is not installed";

        // keyfilePath expects the private user config folder at dir_/config.
        dir_ = usePrivateFolders("quendel-gnome-test");
        ASSERT_FALSE(dir_.empty());
        // Two data folders for quendel: one where the desktop's schema is installed beside
        // IBus's, one where only IBus's is.
        for (const auto& [name, files] :
             {std::pair{"with-desktop", std::vector{ibusSchema, desktopSchema}},
              std::pair{"without-desktop", std::vector{ibusSchema}}}) {
            // For example dir_/with-desktop/glib-2.0/schemas, which is the folder GSettings
            // searches when XDG_DATA_DIRS is dir_/with-desktop.
            const fs::path schemas = dir_ / name / "glib-2.0/schemas";
            fs::create_directories(schemas);
            for (const fs::path& file : files) fs::copy_file(file, schemas / file.filename());
            // GSettings reads only the compiled file that glib-compile-schemas writes into this
            // folder, not the XML copied into it.
            const ProgramRun compile = runProgram({"glib-compile-schemas", schemas.string()});
            ASSERT_EQ(compile.status, 0) << compile.err;
        }

        // The keyfile backend keeps settings in a text file the test can read and edit; unsetting
        // GSETTINGS_SCHEMA_DIR leaves XDG_DATA_DIRS as the only source of schemas.
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        unsetenv("GSETTINGS_SCHEMA_DIR");
        setenv("IBUS_COMPONENT_PATH", QUENDEL_TEST_COMPONENT_DIR, 1);
        // Without a display in the environment, the processes started here are not handed one.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");

        const fs::path busSocket = dir_ / "dbus.sock";
        const fs::path ibusSocket = dir_ / "ibus.sock";
        // Set before the daemon starts and before this process connects, and inherited by every
        // quendel run, so all of them use the private socket.
        setenv("IBUS_ADDRESS", ("unix:path=" + ibusSocket.string()).c_str(), 1);
        // The session bus starts first, then the IBus daemon, then this process's connection to
        // IBus; TearDown stops them in reverse order.
        ASSERT_TRUE(startSessionBus(busSocket, dir_ / "dbus.log", dbus_));
        ASSERT_TRUE(startIBusDaemon(ibusSocket, dir_ / "ibus.log", ibus_));
        ASSERT_TRUE(connectToIBus(bus_));
    }

    // After a failure the folder is kept, so its logs and keyfile stay readable.
    void TearDown() override {
        stopIBusDaemon(bus_, ibus_);
        stop(dbus_);
        if (!dir_.empty() && !HasFailure()) fs::remove_all(dir_);
    }

    // quendel with the given data folder as the only place its schemas come from.
    ProgramRun quendel(const char* dataDir, const std::string& argument) const {
        // env changes XDG_DATA_DIRS for the child only, so the data folders of this process stay
        // as they were.
        return runProgram(
            {"env", "XDG_DATA_DIRS=" + (dir_ / dataDir).string(), QUENDEL_TEST_PROGRAM, argument});
    }

    fs::path keyfilePath() const { return dir_ / "config/glib-2.0/settings/keyfile"; }

    // The stored text of a setting; empty when it is not stored.
    std::string stored(const char* group, const char* key) const {
        // The keyfile is loaded afresh on each call, so it shows what quendel last wrote; a
        // missing file or key gives an empty string.
        GKeyFile* file = g_key_file_new();
        std::string text;
        if (g_key_file_load_from_file(file, keyfilePath().c_str(), G_KEY_FILE_NONE, nullptr)) {
            gchar* value = g_key_file_get_value(file, group, key, nullptr);
            text = value ? value : "";
            g_free(value);
        }
        g_key_file_free(file);
        return text;
    }

    void store(const char* group, const char* key, const std::string& text) const {
        fs::create_directories(keyfilePath().parent_path());
        GKeyFile* file = g_key_file_new();
        // A missing keyfile is not an error: the load fails, the empty GKeyFile gets the one
        // value, and saving creates the file.
        g_key_file_load_from_file(file, keyfilePath().c_str(), G_KEY_FILE_NONE, nullptr);
        g_key_file_set_value(file, group, key, text.c_str());
        // An ASSERT in a void helper returns from this helper only; the calling test goes on.
        ASSERT_TRUE(g_key_file_save_to_file(file, keyfilePath().c_str(), nullptr));
        g_key_file_free(file);
    }

    // Parses the stored GVariant text as an array of (type, name) pairs; an unset key gives an
    // empty list, and text that does not parse fails the test and also gives an empty list.
    Sources desktopSources(const char* key) const {
        Sources sources;
        const std::string text = stored(kDesktopGroup, key);
        if (text.empty()) return sources;
        GVariant* value =
            g_variant_parse(G_VARIANT_TYPE("a(ss)"), text.c_str(), nullptr, nullptr, nullptr);
        EXPECT_NE(value, nullptr) << text;
        if (value == nullptr) return sources;
        GVariantIter iter;
        g_variant_iter_init(&iter, value);
        const gchar* type = nullptr;
        const gchar* name = nullptr;
        while (g_variant_iter_next(&iter, "(&s&s)", &type, &name)) sources.emplace_back(type, name);
        g_variant_unref(value);
        return sources;
    }

    bool preloaded(const std::string& engine) const {
        // Looks for the quoted name, so 'tavo' matches the entry tavo but not tavo.en, whose
        // quoted form is 'tavo.en'.
        return stored(kIbusGroup, "preload-engines").find("'" + engine + "'") != std::string::npos;
    }

    // The two user entries are stored in opposite orders in the two lists, so the tests can tell
    // that each list keeps its own order.
    void seedUserSources() const {
        store(kDesktopGroup, "sources", "[('xkb', 'de+neo'), ('ibus', 'other')]");
        store(kDesktopGroup, "mru-sources", "[('ibus', 'other'), ('xkb', 'de+neo')]");
    }

    // Empty until usePrivateFolders succeeds; TearDown removes the folder only when it is set.
    fs::path dir_;
    // -1 until the bus is started.
    pid_t dbus_ = -1;
    pid_t ibus_ = -1;
    // Null until connectToIBus succeeds.
    IBusBus* bus_ = nullptr;
};

const std::pair<std::string, std::string> kTavo{"ibus", "tavo"};
const std::pair<std::string, std::string> kNeo{"xkb", "de+neo"};
const std::pair<std::string, std::string> kOther{"ibus", "other"};

// One full cycle: tavo is added, a second run adds nothing, a run after the user removed it adds
// it back, and unregistering removes only tavo.
TEST_F(GnomeSession, TavoJoinsTheDesktopSourcesOnceAndLeavesThemAgain) {
    seedUserSources();

    const ProgramRun first = quendel("with-desktop", QUENDEL_TEST_INSTALL_ROOT);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out,
              "  Enable tavo → 0\n"
              "  Select tavo → 0\n"
              "IBus 已处理 1 个 tavo 输入源（共匹配 1 个）\n")
        << first.err;
    // The seeded order neo, other is kept and tavo appended; in mru-sources tavo goes in front of
    // other, neo.
    EXPECT_EQ(desktopSources("sources"), (Sources{kNeo, kOther, kTavo}));
    EXPECT_EQ(desktopSources("mru-sources"), (Sources{kTavo, kOther, kNeo}));
    EXPECT_TRUE(preloaded("tavo"));

    // Already offered and preloaded: nothing to enable, nothing added twice.
    const ProgramRun again = quendel("with-desktop", QUENDEL_TEST_INSTALL_ROOT);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out,
              "  Select tavo → 0\n"
              "IBus 已处理 1 个 tavo 输入源（共匹配 1 个）\n");
    EXPECT_EQ(desktopSources("sources"), (Sources{kNeo, kOther, kTavo}));

    // The user took tavo out in the desktop's settings while IBus still preloads it: it is not
    // in the switcher, so it counts as not enabled and comes back.
    store(kDesktopGroup, "sources", "[('ibus', 'other'), ('xkb', 'de+neo')]");
    store(kDesktopGroup, "mru-sources", "[('xkb', 'de+neo'), ('ibus', 'other')]");
    const ProgramRun restored = quendel("with-desktop", QUENDEL_TEST_INSTALL_ROOT);
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(restored.out,
              "  Enable tavo → 0\n"
              "  Select tavo → 0\n"
              "IBus 已处理 1 个 tavo 输入源（共匹配 1 个）\n");
    // The user's new order other, neo is kept, with tavo at the end of sources and at the front of
    // mru-sources.
    EXPECT_EQ(desktopSources("sources"), (Sources{kOther, kNeo, kTavo}));
    EXPECT_EQ(desktopSources("mru-sources"), (Sources{kTavo, kNeo, kOther}));

    const ProgramRun unregister = quendel("with-desktop", "--unregister");
    EXPECT_EQ(unregister.status, 0) << unregister.err;
    EXPECT_EQ(unregister.out, "  Disable tavo → 0\n");
    EXPECT_EQ(desktopSources("sources"), (Sources{kOther, kNeo}));
    EXPECT_EQ(desktopSources("mru-sources"), (Sources{kNeo, kOther}));
    EXPECT_FALSE(preloaded("tavo"));
}

// With only IBus's schema in quendel's data folder, the desktop keys must keep exactly the text
// seeded here.
TEST_F(GnomeSession, WithoutTheDesktopSchemaOnlyIBusChanges) {
    seedUserSources();
    // Raw texts taken before any run, so the checks below compare the exact stored text.
    const std::string sources = stored(kDesktopGroup, "sources");
    const std::string recent = stored(kDesktopGroup, "mru-sources");

    const ProgramRun enable = quendel("without-desktop", QUENDEL_TEST_INSTALL_ROOT);
    EXPECT_EQ(enable.status, 0) << enable.err;
    EXPECT_EQ(enable.out,
              "  Enable tavo → 0\n"
              "  Select tavo → 0\n"
              "IBus 已处理 1 个 tavo 输入源（共匹配 1 个）\n")
        << enable.err;
    EXPECT_TRUE(preloaded("tavo"));
    EXPECT_EQ(stored(kDesktopGroup, "sources"), sources);
    EXPECT_EQ(stored(kDesktopGroup, "mru-sources"), recent);

    const ProgramRun unregister = quendel("without-desktop", "--unregister");
    EXPECT_EQ(unregister.status, 0) << unregister.err;
    EXPECT_EQ(unregister.out, "  Disable tavo → 0\n");
    EXPECT_FALSE(preloaded("tavo"));
    EXPECT_EQ(stored(kDesktopGroup, "sources"), sources);
    EXPECT_EQ(stored(kDesktopGroup, "mru-sources"), recent);
}

}  // namespace

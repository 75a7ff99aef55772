// tavo as an add-on of a real fcitx5: a private D-Bus session, fcitx5 without any display module,
// private XDG folders, the add-on found under a staged install through FCITX_ADDON_DIRS and
// XDG_DATA_DIRS, and a client that speaks fcitx5's D-Bus input method interface the way the
// toolkit modules do. Every process started here is stopped by its PID.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/notification_service.h"
#include "tests/process_support.h"

namespace fs = std::filesystem;

namespace {

using namespace tavo::test;

// Capability bits of fcitx5's input contexts, as a client sets them.
constexpr std::uint64_t kPreedit = 1ull << 1;
constexpr std::uint64_t kPassword = 1ull << 3;
constexpr std::uint64_t kFormattedPreedit = 1ull << 4;
constexpr std::uint64_t kSensitive = 1ull << 36;
constexpr std::uint64_t kClientSideInputPanel = 1ull << 39;
constexpr std::uint64_t kEditor = kPreedit | kFormattedPreedit | kClientSideInputPanel;
// Text format flags of a preedit segment.
constexpr int kUnderline = 1 << 3;
constexpr int kDontCommit = 1 << 5;
constexpr std::uint32_t kShiftState = 1;

// X keysyms and keycodes (evdev + 8) of the keys typed here.
struct Key {
    std::uint32_t sym;
    std::uint32_t code;
};
constexpr Key kSpace{0x20, 65};
constexpr Key kRight{0xff53, 114};
constexpr Key kShiftL{0xffe1, 50};

Key letter(char c) {
    static const std::map<char, std::uint32_t> codes = {
        {'a', 38}, {'b', 56}, {'c', 54}, {'d', 40}, {'e', 26}, {'f', 41}, {'g', 42},
        {'h', 43}, {'i', 31}, {'j', 44}, {'k', 45}, {'l', 46}, {'m', 58}, {'n', 57},
        {'o', 32}, {'p', 33}, {'q', 24}, {'r', 27}, {'s', 39}, {'t', 28}, {'u', 30},
        {'v', 55}, {'w', 25}, {'x', 53}, {'y', 29}, {'z', 52}, {'=', 21}, {'-', 20}};
    if (c >= '1' && c <= '9') return {static_cast<std::uint32_t>(c), 10u + (c - '1')};
    return {static_cast<std::uint32_t>(c), codes.at(c)};
}

// The build installed into a private staging folder (DESTDIR); an install that is up to date
// copies nothing.
fs::path stagedPrefix() {
    return fs::path(TAVO_TEST_STAGE) / fs::path(TAVO_TEST_PREFIX).relative_path();
}

bool stageInstalled(std::string& why) {
    static bool done = false;
    if (done) return true;
    const std::string command = "DESTDIR='" + std::string(TAVO_TEST_STAGE) + "' '" +
                                TAVO_TEST_CMAKE + "' --install '" + TAVO_TEST_BUILD_ROOT + "' > '" +
                                TAVO_TEST_STAGE + ".log' 2>&1";
    std::error_code ec;
    if (std::system(command.c_str()) != 0 ||
        !fs::exists(stagedPrefix() / TAVO_TEST_ADDON_DIR / "libtavo.so", ec)) {
        why = readFile(std::string(TAVO_TEST_STAGE) + ".log");
        return false;
    }
    done = true;
    return true;
}

// Never with auto-start: the bus daemon has a service file for fcitx5's name and would start an
// fcitx5 of its own, one whose PID the test does not know, racing the one started here.
GVariant* call(GDBusConnection* bus, const char* path, const char* interface, const char* method,
               GVariant* args, const char* replyType, std::string* error = nullptr) {
    GError* e = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.fcitx.Fcitx5", path, interface, method, args,
                                    replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, &e);
    if (e != nullptr) {
        if (error != nullptr) *error = e->message;
        g_error_free(e);
    }
    return reply;
}

// One input context of fcitx5's D-Bus interface, with what fcitx5 sent back to it.
class Client {
  public:
    Client(GDBusConnection* bus, std::uint64_t capability, const std::string& program) : bus_(bus) {
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE("a(ss)"));
        g_variant_builder_add(&args, "(ss)", "program", program.c_str());
        GVariant* reply =
            call(bus_, "/org/freedesktop/portal/inputmethod", "org.fcitx.Fcitx.InputMethod1",
                 "CreateInputContext", g_variant_new("(a(ss))", &args), "(oay)", &error_);
        if (reply == nullptr) return;
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o@ay)", &path, nullptr);
        path_ = path;
        g_variant_unref(reply);
        subscription_ = g_dbus_connection_signal_subscribe(
            bus_, nullptr, "org.fcitx.Fcitx.InputContext1", nullptr, path_.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr);
        method("SetCapability", g_variant_new("(t)", capability));
    }
    ~Client() {
        if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool valid() const { return !path_.empty(); }
    const std::string& error() const { return error_; }

    void method(const char* name, GVariant* args = nullptr) {
        GVariant* reply = call(bus_, path_.c_str(), "org.fcitx.Fcitx.InputContext1", name, args,
                               nullptr, &error_);
        if (reply != nullptr) g_variant_unref(reply);
    }
    void focusIn() { method("FocusIn"); }
    void focusOut() { method("FocusOut"); }

    // Whether fcitx5 took the key (false: the client handles it, a letter goes in as typed).
    bool key(Key k, std::uint32_t state, bool release) {
        GVariant* reply =
            call(bus_, path_.c_str(), "org.fcitx.Fcitx.InputContext1", "ProcessKeyEvent",
                 g_variant_new("(uuubu)", k.sym, k.code, state, release, 0u), "(b)", &error_);
        if (reply == nullptr) return false;
        gboolean taken = FALSE;
        g_variant_get(reply, "(b)", &taken);
        g_variant_unref(reply);
        return taken != FALSE;
    }
    // Presses and releases; whether the press was taken.
    bool press(Key k, std::uint32_t state = 0) {
        const bool taken = key(k, state, false);
        key(k, state, true);
        return taken;
    }
    // Types `text`; how many presses fcitx5 took.
    int type(const std::string& text) {
        int taken = 0;
        for (char c : text) taken += (c == ' ' ? press(kSpace) : press(letter(c))) ? 1 : 0;
        return taken;
    }
    void tapShift() {
        key(kShiftL, 0, false);
        key(kShiftL, kShiftState, true);
    }

    // What fcitx5 sent.
    std::string committed;
    std::string preedit;
    std::vector<int> preeditFormats;
    int preeditCursor = -1;
    std::string currentIM;
    struct Panel {
        std::vector<std::string> labels;
        std::vector<std::string> texts;
        int cursor = -1;
        bool hasPrev = false;
        bool hasNext = false;
        int updates = 0;
    } panel;

  private:
    static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                         const gchar* name, GVariant* params, gpointer data) {
        auto* self = static_cast<Client*>(data);
        const std::string signal = name;
        if (signal == "CommitString") {
            const gchar* text = nullptr;
            g_variant_get(params, "(&s)", &text);
            self->committed += text;
        } else if (signal == "CurrentIM") {
            const gchar* unique = nullptr;
            g_variant_get(params, "(&s&s&s)", nullptr, &unique, nullptr);
            self->currentIM = unique;
        } else if (signal == "UpdateFormattedPreedit") {
            GVariantIter* segments = nullptr;
            g_variant_get(params, "(a(si)i)", &segments, &self->preeditCursor);
            self->preedit.clear();
            self->preeditFormats.clear();
            const gchar* text = nullptr;
            gint32 format = 0;
            while (g_variant_iter_loop(segments, "(&si)", &text, &format)) {
                self->preedit += text;
                self->preeditFormats.push_back(format);
            }
            g_variant_iter_free(segments);
        } else if (signal == "UpdateClientSideUI") {
            GVariantIter* candidates = nullptr;
            Panel& p = self->panel;
            gboolean prev = FALSE;
            gboolean next = FALSE;
            g_variant_get(params, "(@a(si)i@a(si)@a(si)a(ss)iibb)", nullptr, nullptr, nullptr,
                          nullptr, &candidates, &p.cursor, nullptr, &prev, &next);
            p.labels.clear();
            p.texts.clear();
            const gchar* label = nullptr;
            const gchar* text = nullptr;
            while (g_variant_iter_loop(candidates, "(&s&s)", &label, &text)) {
                p.labels.emplace_back(label);
                p.texts.emplace_back(text);
            }
            g_variant_iter_free(candidates);
            p.hasPrev = prev;
            p.hasNext = next;
            ++p.updates;
        }
    }

    GDBusConnection* bus_;
    std::string path_;
    std::string error_;
    guint subscription_ = 0;
};

class Fcitx5Session : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* p : {"dbus-daemon", "fcitx5"}) {
            if (!onPath(p)) GTEST_SKIP() << p << " is not installed";
        }
        std::string why;
        ASSERT_TRUE(stageInstalled(why)) << why;
        dir_ = usePrivateFolders("tavo-fcitx5-test");
        ASSERT_FALSE(dir_.empty());
        fs::create_directories(dir_ / "config/fcitx5");
        const fs::path prefix = stagedPrefix();
        setenv("XDG_DATA_DIRS", ((prefix / "share").string() + ":/usr/share").c_str(), 1);
        setenv("FCITX_ADDON_DIRS",
               ((prefix / TAVO_TEST_ADDON_DIR).string() + ":" + TAVO_TEST_FCITX5_ADDON_DIR).c_str(),
               1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::ofstream(dir_ / "config/fcitx5/profile") << "[Groups/0]\n"
                                                         "Name=Default\n"
                                                         "Default Layout=us\n"
                                                         "DefaultIM="
                                                      << groupItem()
                                                      << "\n\n"
                                                         "[Groups/0/Items/0]\n"
                                                         "Name="
                                                      << groupItem()
                                                      << "\n"
                                                         "Layout=\n\n"
                                                         "[GroupOrder]\n"
                                                         "0=Default\n";

        const fs::path busSocket = dir_ / "dbus.sock";
        ASSERT_TRUE(startSessionBus(busSocket, dir_ / "dbus.log", dbus_))
            << readFile(dir_ / "dbus.log");
        GError* e = nullptr;
        bus_ = g_dbus_connection_new_for_address_sync(
            ("unix:path=" + busSocket.string()).c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &e);
        ASSERT_NE(bus_, nullptr) << (e ? e->message : "");
        startFcitx5();
    }

    // The input method of fcitx5's one group. tavo alone: every input context types with it from
    // the start, and fcitx5's own Shift switching (between the group's input methods) stays out of
    // the way.
    virtual std::string groupItem() const { return "tavo"; }

    void startFcitx5() {
        fcitx5_ = spawn({"fcitx5",
                         "--disable=xcb,wayland,waylandim,xim,classicui,kimpanel,"
                         "notificationitem,ibusfrontend,fcitx4frontend"},
                        dir_ / "fcitx5.log");
        // Ready once its input method interface answers.
        std::string error;
        ASSERT_TRUE(waitFor(
            [&] {
                GVariant* reply =
                    call(bus_, "/org/freedesktop/portal/inputmethod",
                         "org.fcitx.Fcitx.InputMethod1", "Version", nullptr, "(u)", &error);
                if (reply == nullptr) return false;
                g_variant_unref(reply);
                return true;
            },
            20))
            << error << "\n"
            << readFile(dir_ / "fcitx5.log");
    }

    // Asks fcitx5 to end through its controller and waits for it; true when it ended.
    bool exitFcitx5() {
        GVariant* reply =
            call(bus_, "/controller", "org.fcitx.Fcitx.Controller1", "Exit", nullptr, nullptr);
        if (reply != nullptr) g_variant_unref(reply);
        const bool ended = waitExit(fcitx5_, 20);
        if (ended) fcitx5_ = -1;
        return ended;
    }

    void TearDown() override {
        if (fcitx5_ > 0 && bus_ != nullptr) exitFcitx5();
        stop(fcitx5_, 10);
        if (bus_ != nullptr) {
            g_dbus_connection_close_sync(bus_, nullptr, nullptr);
            g_object_unref(bus_);
        }
        stop(dbus_, 10);
        if (!dir_.empty() && !HasFailure()) fs::remove_all(dir_);
    }

    std::unique_ptr<Client> focusedClient(std::uint64_t capability = kEditor,
                                          const std::string& program = "tavo-test-editor") {
        auto client = std::make_unique<Client>(bus_, capability, program);
        if (client->valid()) client->focusIn();
        return client;
    }

    fs::path userLog() const { return dir_ / "state/tavo/debug.log"; }
    std::string diagnostics() const {
        return "--- debug.log\n" + readFile(userLog()) + "--- fcitx5.log\n" +
               readFile(dir_ / "fcitx5.log");
    }

    fs::path dir_;
    pid_t dbus_ = -1;
    pid_t fcitx5_ = -1;
    GDBusConnection* bus_ = nullptr;
};

// nihao and Space commit 你好; the preedit is the underlined syllables, never committed by
// fcitx5 itself; the candidates come through the client-side UI signal a row to a page, with the
// digits as labels, the selection as the cursor and the page buttons' state; a digit picks.
TEST_F(Fcitx5Session, TypingShowsThePreeditAndThePanelAndCommits) {
    auto editor = focusedClient();
    ASSERT_TRUE(editor->valid()) << editor->error() << diagnostics();
    EXPECT_TRUE(waitFor([&] { return editor->currentIM == "tavo"; }, 10)) << editor->currentIM;

    EXPECT_EQ(editor->type("nihao"), 5);
    ASSERT_TRUE(waitFor([&] { return editor->preedit == "ni'hao"; }, 10))
        << editor->preedit << diagnostics();
    EXPECT_EQ(editor->preeditCursor, static_cast<int>(std::string("ni'hao").size()));
    for (int format : editor->preeditFormats) {
        EXPECT_EQ(format & (kUnderline | kDontCommit), kUnderline | kDontCommit) << format;
    }
    ASSERT_TRUE(waitFor([&] { return editor->panel.texts.size() == 9; }, 10))
        << editor->panel.texts.size() << diagnostics();
    EXPECT_EQ(editor->panel.texts.front(), "你好");
    EXPECT_EQ(editor->panel.labels,
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(editor->panel.cursor, 0);
    EXPECT_FALSE(editor->panel.hasPrev);
    EXPECT_TRUE(editor->panel.hasNext);
    const std::vector<std::string> firstPage = editor->panel.texts;

    // Right moves the cursor; "=" turns the page.
    EXPECT_TRUE(editor->press(kRight));
    EXPECT_TRUE(waitFor([&] { return editor->panel.cursor == 1; }, 10)) << editor->panel.cursor;
    EXPECT_TRUE(editor->press(letter('=')));
    EXPECT_TRUE(waitFor([&] { return editor->panel.hasPrev; }, 10));
    EXPECT_EQ(editor->panel.cursor, 0);
    EXPECT_NE(editor->panel.texts, firstPage);
    EXPECT_TRUE(editor->press(letter('-')));
    EXPECT_TRUE(waitFor([&] { return !editor->panel.hasPrev; }, 10));
    EXPECT_EQ(editor->panel.texts, firstPage);

    EXPECT_TRUE(editor->press(kSpace));
    EXPECT_TRUE(waitFor([&] { return editor->committed == "你好"; }, 10)) << editor->committed;
    EXPECT_TRUE(
        waitFor([&] { return editor->preedit.empty() && editor->panel.texts.empty(); }, 10));

    // A digit picks from the row shown.
    editor->committed.clear();
    editor->type("shi");
    ASSERT_TRUE(waitFor([&] { return editor->panel.texts.size() == 9; }, 10)) << diagnostics();
    const std::string third = editor->panel.texts.at(2);
    EXPECT_TRUE(editor->press(letter('3')));
    EXPECT_TRUE(waitFor([&] { return editor->committed == third; }, 10))
        << editor->committed << " instead of " << third;
}

// A database that cannot be opened: the add-on types all the same, and the desktop says why.
TEST_F(Fcitx5Session, AnUnusableDatabaseIsSaidOnTheDesktop) {
    fs::create_directories(dir_ / "data/tavo/tavo.db");
    NotificationService desktop;
    ASSERT_TRUE(desktop.ready());
    auto editor = focusedClient();
    ASSERT_TRUE(editor->valid()) << editor->error() << diagnostics();
    editor->type("nihao");
    EXPECT_TRUE(editor->press(kSpace));
    EXPECT_TRUE(waitFor([&] { return editor->committed == "你好"; }, 10)) << editor->committed;
    ASSERT_TRUE(waitFor([&] { return !desktop.shown().empty(); }, 10)) << diagnostics();
    const auto shown = desktop.shown();
    EXPECT_EQ(shown[0].summary, "tavo 无法使用词库，本次输入不会被记住");
    EXPECT_NE(shown[0].body.find("cannot be opened"), std::string::npos) << shown[0].body;
}

// Clicking a candidate in fcitx5's window commits it, through the client's SelectCandidate.
TEST_F(Fcitx5Session, ACandidateClickedInTheWindowIsCommitted) {
    auto editor = focusedClient();
    ASSERT_TRUE(editor->valid()) << editor->error() << diagnostics();
    editor->type("shi");
    ASSERT_TRUE(waitFor([&] { return editor->panel.texts.size() == 9; }, 10)) << diagnostics();
    const std::string fourth = editor->panel.texts.at(3);
    editor->method("SelectCandidate", g_variant_new("(i)", 3));
    EXPECT_TRUE(waitFor([&] { return editor->committed == fourth; }, 10))
        << editor->committed << " instead of " << fourth;
    // The window's page buttons move the composition's own pages.
    editor->type("shi");
    ASSERT_TRUE(waitFor([&] { return editor->panel.texts.size() == 9; }, 10));
    const std::vector<std::string> firstPage = editor->panel.texts;
    editor->method("NextPage");
    EXPECT_TRUE(waitFor([&] { return editor->panel.hasPrev; }, 10));
    EXPECT_NE(editor->panel.texts, firstPage);
}

// The focus leaves mid-composition: the field gets the letters as typed, once, not the syllables
// shown, and the field focused next nothing of them.
TEST_F(Fcitx5Session, FocusLeavingMidCompositionLeavesTheLettersTypedOnce) {
    auto editor = focusedClient();
    ASSERT_TRUE(editor->valid()) << editor->error() << diagnostics();
    editor->type("nihao");
    ASSERT_TRUE(waitFor([&] { return editor->preedit == "ni'hao"; }, 10))
        << editor->preedit << diagnostics();
    editor->focusOut();
    EXPECT_TRUE(waitFor([&] { return !editor->committed.empty(); }, 10)) << diagnostics();
    auto next = focusedClient(kEditor, "tavo-test-next");
    ASSERT_TRUE(next->valid()) << next->error();
    next->type("ni");
    // Composing in the next field is a round trip after any late commit to the first.
    ASSERT_TRUE(waitFor([&] { return next->preedit == "ni"; }, 10)) << diagnostics();
    EXPECT_EQ(editor->committed, "nihao");
    EXPECT_EQ(next->committed, "");
}

// A Shift tap switches to English: the letters typed next reach the application as typed, and
// another tap brings the Chinese mode back.
TEST_F(Fcitx5Session, AShiftTapSwitchesMode) {
    auto editor = focusedClient();
    ASSERT_TRUE(editor->valid()) << editor->error() << diagnostics();
    editor->tapShift();
    EXPECT_EQ(editor->type("hello"), 0);
    editor->tapShift();
    EXPECT_EQ(editor->type("nihao "), 6);
    EXPECT_TRUE(waitFor([&] { return editor->committed == "你好"; }, 10))
        << editor->committed << diagnostics();
    const std::string log = readFile(userLog());
    EXPECT_NE(log.find("模式切换 → 英文"), std::string::npos) << log;
    EXPECT_NE(log.find("模式切换 → 中文"), std::string::npos) << log;
    EXPECT_EQ(log.find("query('h"), std::string::npos) << log;
}

// Password and other sensitive fields: every key goes to the application, nothing is composed,
// logged or learned.
TEST_F(Fcitx5Session, SecretFieldsGetThePlainLetters) {
    for (const std::uint64_t secret : {kPassword, kSensitive}) {
        SCOPED_TRACE(secret == kPassword ? "password" : "sensitive");
        auto field = focusedClient(kEditor | secret, "tavo-test-password");
        ASSERT_TRUE(field->valid()) << field->error();
        EXPECT_EQ(field->type("mima"), 0);
        EXPECT_TRUE(field->committed.empty());
        EXPECT_TRUE(field->preedit.empty());
        field->focusOut();
    }
    // fcitx5 itself hands password fields to a plain keyboard layout.
    auto password = focusedClient(kEditor | kPassword, "tavo-test-password");
    EXPECT_TRUE(waitFor([&] { return password->currentIM == "keyboard-us"; }, 10))
        << password->currentIM;
    password->focusOut();
    // An editor beside them still composes.
    auto editor = focusedClient();
    editor->type("nihao ");
    EXPECT_TRUE(waitFor([&] { return editor->committed == "你好"; }, 10)) << diagnostics();
    EXPECT_EQ(readFile(userLog()).find("query('m"), std::string::npos) << readFile(userLog());
}

// Leaving a field mid-composition puts the letters as typed in it, once; a reset (the client
// moved the caret) drops the composition without a commit.
TEST_F(Fcitx5Session, FocusOutCommitsTheLettersOnceAndResetDropsThem) {
    auto editor = focusedClient();
    ASSERT_TRUE(editor->valid()) << editor->error() << diagnostics();
    editor->type("nihao");
    ASSERT_TRUE(waitFor([&] { return editor->preedit == "ni'hao"; }, 10)) << diagnostics();
    editor->focusOut();
    EXPECT_TRUE(waitFor([&] { return editor->committed == "nihao"; }, 10)) << editor->committed;
    EXPECT_TRUE(waitFor([&] { return editor->preedit.empty(); }, 10));

    editor->committed.clear();
    editor->focusIn();
    editor->type("ni");
    ASSERT_TRUE(waitFor([&] { return editor->preedit == "ni"; }, 10));
    editor->method("Reset");
    EXPECT_TRUE(waitFor([&] { return editor->preedit.empty(); }, 10));
    editor->focusOut();
    // A round trip, so anything sent after the focus change has arrived.
    editor->focusIn();
    EXPECT_EQ(editor->committed, "");
}

// The preferences window runs as a program of its own and saves the file; the add-on reads it
// when a field is focused again, without a restart.
TEST_F(Fcitx5Session, ChangedPreferencesApplyWithoutARestart) {
    auto editor = focusedClient();
    ASSERT_TRUE(editor->valid()) << editor->error() << diagnostics();
    editor->type("ni");
    ASSERT_TRUE(waitFor([&] { return editor->panel.texts.size() == 9; }, 10)) << diagnostics();
    editor->press(kSpace);
    editor->focusOut();

    std::ofstream(dir_ / "config/tavo/preferences.json") << R"({"tavo.candidatePageSize": 5})";
    editor->focusIn();
    editor->type("ni");
    EXPECT_TRUE(waitFor([&] { return editor->panel.texts.size() == 5; }, 10))
        << editor->panel.texts.size() << diagnostics();
    EXPECT_EQ(editor->panel.labels, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

// fcitx5 ends while a word is being composed: what was learned before reaches the database, and
// the next start ranks the pick higher.
TEST_F(Fcitx5Session, ExitWhileComposingFlushesLearningAndTheNextStartFindsIt) {
    auto editor = focusedClient();
    ASSERT_TRUE(editor->valid()) << editor->error() << diagnostics();
    editor->type("shi");
    ASSERT_TRUE(waitFor([&] { return editor->panel.texts.size() == 9; }, 10)) << diagnostics();
    const std::string ninth = editor->panel.texts.at(8);
    editor->press(letter('9'));
    ASSERT_TRUE(waitFor([&] { return editor->committed == ninth; }, 10)) << diagnostics();
    // Composing again defers the write, so the learning is still only in memory.
    editor->type("ni");
    ASSERT_TRUE(waitFor([&] { return editor->preedit == "ni"; }, 10));
    editor.reset();

    ASSERT_TRUE(exitFcitx5()) << diagnostics();
    const std::string log = readFile(userLog());
    const auto lastQuery = log.rfind("query('ni')");
    ASSERT_NE(lastQuery, std::string::npos) << log;
    EXPECT_NE(log.find("user freq flushed", lastQuery), std::string::npos) << log;
    EXPECT_NE(log.find("fcitx5 add-on ending", lastQuery), std::string::npos) << log;
    EXPECT_EQ(log.find("flush failed"), std::string::npos) << log;

    startFcitx5();
    auto again = focusedClient();
    again->type("shi");
    ASSERT_TRUE(waitFor([&] { return again->panel.texts.size() == 9; }, 10)) << diagnostics();
    const auto& texts = again->panel.texts;
    const auto at = std::find(texts.begin(), texts.end(), ninth) - texts.begin();
    EXPECT_LT(at, 8) << ninth << " was ninth before it was picked";
}

// A client that vanishes mid-composition (its connection closes) takes its input context with
// it; fcitx5 and tavo go on serving the others.
TEST_F(Fcitx5Session, AClientVanishingMidCompositionLeavesTheOthersWorking) {
    {
        GError* e = nullptr;
        GDBusConnection* doomedBus = g_dbus_connection_new_for_address_sync(
            std::getenv("DBUS_SESSION_BUS_ADDRESS"),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &e);
        ASSERT_NE(doomedBus, nullptr);
        {
            Client doomed(doomedBus, kEditor, "tavo-test-doomed");
            ASSERT_TRUE(doomed.valid()) << doomed.error() << diagnostics();
            doomed.focusIn();
            doomed.type("nihao");
            ASSERT_TRUE(waitFor([&] { return doomed.preedit == "ni'hao"; }, 10)) << diagnostics();
        }
        g_dbus_connection_close_sync(doomedBus, nullptr, nullptr);
        g_object_unref(doomedBus);
    }
    auto editor = focusedClient();
    ASSERT_TRUE(editor->valid()) << editor->error() << diagnostics();
    EXPECT_TRUE(editor->preedit.empty());
    editor->type("nihao ");
    EXPECT_TRUE(waitFor([&] { return editor->committed == "你好"; }, 10))
        << editor->committed << diagnostics();
    EXPECT_EQ(waitpid(fcitx5_, nullptr, WNOHANG), 0) << "fcitx5 ended";
}

// Ten thousand key events, presses and releases: every word arrives, in order, and the engine
// still answers afterwards.
TEST_F(Fcitx5Session, KeyStorm) {
    auto editor = focusedClient();
    ASSERT_TRUE(editor->valid()) << editor->error() << diagnostics();
    const std::vector<std::pair<std::string, std::string>> words = {{"nihao ", "你好"},
                                                                    {"shijie ", "世界"}};
    std::string expected;
    int events = 0;
    int taken = 0;
    int pressed = 0;
    for (std::size_t i = 0; events < 10000; ++i) {
        const auto& [typed, word] = words[i % words.size()];
        taken += editor->type(typed);
        pressed += static_cast<int>(typed.size());
        events += 2 * static_cast<int>(typed.size());
        expected += word;
    }
    EXPECT_EQ(taken, pressed);
    EXPECT_TRUE(waitFor([&] { return editor->committed.size() >= expected.size(); }, 30));
    EXPECT_EQ(editor->committed, expected);
    EXPECT_EQ(waitpid(fcitx5_, nullptr, WNOHANG), 0) << "fcitx5 ended";
}

// fcitx5 as it is before the user picks tavo: a keyboard layout alone in its group.
class Fcitx5BeforeTavo : public Fcitx5Session {
  protected:
    std::string groupItem() const override { return "keyboard-us"; }

    // The input methods of the current group, as fcitx5's controller reports them.
    std::vector<std::string> group() {
        std::vector<std::string> items;
        GVariant* reply = call(bus_, "/controller", "org.fcitx.Fcitx.Controller1",
                               "InputMethodGroupInfo", g_variant_new("(s)", "Default"), "(sa(ss))");
        if (reply == nullptr) return items;
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(&sa(ss))", nullptr, &iter);
        const gchar* name = nullptr;
        while (g_variant_iter_loop(iter, "(&s&s)", &name, nullptr)) items.emplace_back(name);
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return items;
    }

    static ProgramRun quendel(const std::vector<std::string>& args) {
        std::vector<std::string> argv{TAVO_TEST_QUENDEL};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProgram(argv);
    }
};

// quendel --fcitx5 through fcitx5's controller: adds tavo to the current group (fcitx5 saves
// it), selects it and reports; a second run changes nothing; --unregister takes it out again.
TEST_F(Fcitx5BeforeTavo, QuendelAddsTavoToTheGroupAndTakesItOut) {
    const std::string prefix = stagedPrefix().string();
    const ProgramRun first = quendel({"--fcitx5", prefix});
    EXPECT_EQ(first.status, 0) << first.out << first.err << diagnostics();
    EXPECT_EQ(first.out,
              "  Enable tavo → 0\n"
              "  Select tavo → 0\n"
              "fcitx5 已处理 1 个 tavo 输入源（共匹配 1 个）\n")
        << first.err;
    EXPECT_EQ(group(), (std::vector<std::string>{"keyboard-us", "tavo"}));
    EXPECT_TRUE(waitFor(
        [&] {
            return readFile(dir_ / "config/fcitx5/profile").find("Name=tavo") != std::string::npos;
        },
        10))
        << readFile(dir_ / "config/fcitx5/profile");

    const ProgramRun second = quendel({"--fcitx5", prefix});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out,
              "  Select tavo → 0\n"
              "fcitx5 已处理 1 个 tavo 输入源（共匹配 1 个）\n");
    EXPECT_EQ(group(), (std::vector<std::string>{"keyboard-us", "tavo"}));

    const ProgramRun unregister = quendel({"--fcitx5", "--unregister"});
    EXPECT_EQ(unregister.status, 0) << unregister.out << unregister.err;
    EXPECT_EQ(unregister.out, "  Disable tavo → 0\n");
    EXPECT_EQ(group(), (std::vector<std::string>{"keyboard-us"}));

    // A prefix without the add-on: said so, and nothing to enable.
    const ProgramRun elsewhere = quendel({"--fcitx5", (dir_ / "home").string()});
    EXPECT_NE(elsewhere.err.find("fcitx5 未载入 tavo 附加组件: 1"), std::string::npos)
        << elsewhere.err;
}

// The add-on runs inside fcitx5's process, where Qt must not be loaded.
TEST(Fcitx5AddOn, LinksNeitherQtNorIBus) {
    std::string why;
    ASSERT_TRUE(stageInstalled(why)) << why;
    const fs::path addon = stagedPrefix() / TAVO_TEST_ADDON_DIR / "libtavo.so";
    gchar* out = nullptr;
    gint status = -1;
    const std::string command = "readelf -d '" + addon.string() + "'";
    ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), &out, nullptr, &status, nullptr));
    const std::string dynamic = out ? out : "";
    g_free(out);
    EXPECT_NE(dynamic.find("libFcitx5Core"), std::string::npos) << dynamic;
    EXPECT_NE(dynamic.find("libtavocore"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("Qt"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("libibus"), std::string::npos) << dynamic;
}

}  // namespace

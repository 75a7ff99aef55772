/*
 * Starts and stops an ibus-daemon for tests, connects the test process to it, and wraps one
 * libibus input context as a client that types keys and keeps what the engine sends back. A test
 * runs startIBusDaemon, then connectToIBus, builds a Client over the bus and calls useTavo before
 * type; after that it reads committed, preedit and table. stopIBusDaemon ends the daemon and
 * releases the bus. The Client's signal handlers get the Client itself as user data, and they
 * write only into its public fields.
 */
#include "tests/ibus_test_support.h"

#include <cstdlib>

namespace tavo::test {

namespace fs = std::filesystem;

// For each character of the word the whole table is scanned. The character itself becomes the
// keyval and the table supplies the code. A character missing from the table gives no key at all,
// so "nix" yields two keys, not three.
std::vector<Key> lettersOf(const std::string& word) {
    static const std::pair<char, guint> codes[] = {{'n', 49}, {'i', 23}, {'h', 35}, {'a', 30},
                                                   {'o', 24}, {'m', 50}, {'w', 17}, {'e', 18}};
    std::vector<Key> keys;
    for (char c : word) {
        for (const auto& [letter, code] : codes) {
            if (letter == c) keys.push_back({static_cast<guint>(c), code});
        }
    }
    return keys;
}

// `pid` is assigned before the wait, so a daemon that runs but never answers can still be stopped
// by the caller. The result is only whether the socket answered in time.
bool startIBusDaemon(const fs::path& socket, const fs::path& log, pid_t& pid) {
    // --verbose: without it the daemon sends the output of the engines it starts nowhere.
    pid = spawn({"ibus-daemon", "--panel=disable", "--emoji-extension=disable", "--config=disable",
                 "--cache=none", "--verbose", "--address=unix:path=" + socket.string()},
                log);
    return waitFor([&] { return socketAnswers(socket); }, 15);
}

bool connectToIBus(IBusBus*& bus) {
    // ibus_init runs before the bus is created. The connection is then polled, because it may not
    // be ready at once; `bus` stays set when the wait fails.
    ibus_init();
    bus = ibus_bus_new();
    return waitFor([&] { return ibus_bus_is_connected(bus) != FALSE; }, 10);
}

void stopIBusDaemon(IBusBus*& bus, pid_t& pid) {
    // The daemon is asked to exit only over a connected bus, and `pid` becomes -1 only if that
    // request succeeds and the process ends within the wait. In every other case stop is given the
    // real PID.
    if (bus != nullptr && ibus_bus_is_connected(bus) && ibus_bus_exit(bus, FALSE) &&
        waitExit(pid, 10)) {
        pid = -1;
    }
    stop(pid);
    if (bus != nullptr) g_object_unref(bus);
    bus = nullptr;
}

void ProcessFolders::SetUp() {
    // mkdtemp rewrites the trailing XXXXXX in place, so on success `pattern` holds the path of the
    // folder it created.
    char pattern[] = "/tmp/tavo-test-process-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The variable is set before the two calls below, so GLib and libibus fix their folders under
    // dir_. Their return values are not needed; the calls are made only for that effect.
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    g_get_user_config_dir();
    ibus_get_socket_path();
}

void ProcessFolders::TearDown() {
    // dir_ stays empty when mkdtemp failed and the assertion returned early, so nothing is removed
    // in that case.
    if (!dir_.empty()) fs::remove_all(dir_);
}

Client::Client(IBusBus* bus, const char* name)
    : context_(ibus_bus_create_input_context(bus, name)) {
    // When the context cannot be created, no handlers are connected and the destructor does
    // nothing; valid() reports this case.
    if (context_ == nullptr) return;
    ibus_input_context_set_capabilities(
        context_, IBUS_CAP_PREEDIT_TEXT | IBUS_CAP_FOCUS | IBUS_CAP_LOOKUP_TABLE);
    // `this` is the user data of each handler, which casts it back. The object is not copyable, so
    // that pointer stays the one the signals use.
    g_signal_connect(context_, "commit-text", G_CALLBACK(onCommit), this);
    g_signal_connect(context_, "update-preedit-text", G_CALLBACK(onPreedit), this);
    g_signal_connect(context_, "hide-preedit-text", G_CALLBACK(onHidePreedit), this);
    g_signal_connect(context_, "update-lookup-table", G_CALLBACK(onTable), this);
    g_signal_connect(context_, "hide-lookup-table", G_CALLBACK(onHideTable), this);
}

Client::~Client() {
    if (context_ != nullptr) {
        ibus_proxy_destroy(IBUS_PROXY(context_));
        g_object_unref(context_);
    }
}

bool Client::useTavo() {
    ibus_input_context_focus_in(context_);
    // The same check serves the early return and the polling below; it compares the engine name
    // and treats a missing description as not tavo.
    const auto hasTavo = [&] {
        IBusEngineDesc* desc = ibus_input_context_get_engine(context_);
        return desc != nullptr && g_strcmp0(ibus_engine_desc_get_name(desc), "tavo") == 0;
    };
    if (hasTavo()) return true;
    ibus_input_context_set_engine(context_, "tavo");
    return waitFor(hasTavo, 20);
}

void Client::drawProperties() {
    ibus_input_context_set_capabilities(context_, IBUS_CAP_PREEDIT_TEXT | IBUS_CAP_FOCUS |
                                                      IBUS_CAP_LOOKUP_TABLE | IBUS_CAP_PROPERTY);
}

std::vector<bool> Client::type(const std::vector<Key>& keys) {
    std::vector<bool> consumed;
    for (const Key& k : keys) {
        // Only the press result is kept. The release, sent with IBUS_RELEASE_MASK, completes the
        // key but its result is discarded.
        consumed.push_back(ibus_input_context_process_key_event(context_, k.keyval, k.keycode, 0));
        ibus_input_context_process_key_event(context_, k.keyval, k.keycode, IBUS_RELEASE_MASK);
    }
    return consumed;
}

void Client::onCommit(IBusInputContext*, IBusText* text, gpointer self) {
    // Commits are appended and never cleared here, so a test sees every commit since the client
    // was built.
    static_cast<Client*>(self)->committed += ibus_text_get_text(text);
}

void Client::onPreedit(IBusInputContext*, IBusText* text, guint, gboolean visible, gpointer self) {
    // An update marked not visible empties the preedit instead of keeping stale text.
    static_cast<Client*>(self)->preedit = visible ? ibus_text_get_text(text) : "";
}

void Client::onHidePreedit(IBusInputContext*, gpointer self) {
    static_cast<Client*>(self)->preedit.clear();
}

void Client::onTable(IBusInputContext*, IBusLookupTable* t, gboolean visible, gpointer self) {
    Table& table = static_cast<Client*>(self)->table;
    table.visible = visible;
    table.pageSize = ibus_lookup_table_get_page_size(t);
    table.cursor = ibus_lookup_table_get_cursor_pos(t);
    table.texts.clear();
    // The texts are rebuilt from every candidate of the table the daemon sent, not only the
    // current page.
    for (guint i = 0; i < ibus_lookup_table_get_number_of_candidates(t); ++i) {
        table.texts.emplace_back(ibus_text_get_text(ibus_lookup_table_get_candidate(t, i)));
    }
}

void Client::onHideTable(IBusInputContext*, gpointer self) {
    static_cast<Client*>(self)->table.visible = false;
}

}  // namespace tavo::test

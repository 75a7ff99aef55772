#include "tests/ibus_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tavo::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool onPath(const char* program) {
    gchar* found = g_find_program_in_path(program);
    const bool ok = found != nullptr;
    g_free(found);
    return ok;
}

pid_t spawn(const std::vector<std::string>& args, const fs::path& output) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

bool waitFor(const std::function<bool()>& done, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    const guint tick = g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool ok = done();
    while (!ok && Clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        ok = done();
    }
    g_source_remove(tick);
    return ok;
}

bool waitExit(pid_t pid, double seconds, int* status) {
    int s = 0;
    const bool ended = waitFor([&] { return waitpid(pid, &s, WNOHANG) == pid; }, seconds);
    if (status != nullptr) *status = s;
    return ended;
}

void stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!waitExit(pid, 5)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

bool socketAnswers(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

ProgramRun runProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = -1;
    ProgramRun run;
    if (g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                     &err, &status, nullptr)) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = out ? out : "";
        run.err = err ? err : "";
    }
    g_free(out);
    g_free(err);
    return run;
}

std::vector<Key> lettersOf(const std::string& word) {
    static const std::pair<char, guint> codes[] = {{'n', 49}, {'i', 23}, {'h', 35},
                                                   {'a', 30}, {'o', 24}, {'m', 50}};
    std::vector<Key> keys;
    for (char c : word) {
        for (const auto& [letter, code] : codes) {
            if (letter == c) keys.push_back({static_cast<guint>(c), code});
        }
    }
    return keys;
}

void ProcessFolders::SetUp() {
    char pattern[] = "/tmp/tavo-test-process-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    g_get_user_config_dir();
    ibus_get_socket_path();
}

void ProcessFolders::TearDown() {
    if (!dir_.empty()) fs::remove_all(dir_);
}

Client::Client(IBusBus* bus, const char* name)
    : context_(ibus_bus_create_input_context(bus, name)) {
    if (context_ == nullptr) return;
    ibus_input_context_set_capabilities(
        context_, IBUS_CAP_PREEDIT_TEXT | IBUS_CAP_FOCUS | IBUS_CAP_LOOKUP_TABLE);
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
    const auto hasTavo = [&] {
        IBusEngineDesc* desc = ibus_input_context_get_engine(context_);
        return desc != nullptr && g_strcmp0(ibus_engine_desc_get_name(desc), "tavo") == 0;
    };
    if (hasTavo()) return true;
    ibus_input_context_set_engine(context_, "tavo");
    return waitFor(hasTavo, 20);
}

std::vector<bool> Client::type(const std::vector<Key>& keys) {
    std::vector<bool> consumed;
    for (const Key& k : keys) {
        consumed.push_back(ibus_input_context_process_key_event(context_, k.keyval, k.keycode, 0));
        ibus_input_context_process_key_event(context_, k.keyval, k.keycode, IBUS_RELEASE_MASK);
    }
    return consumed;
}

void Client::onCommit(IBusInputContext*, IBusText* text, gpointer self) {
    static_cast<Client*>(self)->committed += ibus_text_get_text(text);
}

void Client::onPreedit(IBusInputContext*, IBusText* text, guint, gboolean visible, gpointer self) {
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
    for (guint i = 0; i < ibus_lookup_table_get_number_of_candidates(t); ++i) {
        table.texts.emplace_back(ibus_text_get_text(ibus_lookup_table_get_candidate(t, i)));
    }
}

void Client::onHideTable(IBusInputContext*, gpointer self) {
    static_cast<Client*>(self)->table.visible = false;
}

}  // namespace tavo::test

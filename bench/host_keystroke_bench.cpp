// A keystroke's cost through each input method framework, as a client pays it: one key pressed
// and released, from the client's call until fcitx5 (with tavo inside) or the IBus daemon (with
// `tavo --ibus` behind it) answers whether it took the key. The keys cycle through "nihao" and
// Space, so the cost includes the engine's queries and a commit every sixth key.
//
// Each framework runs in a private D-Bus session with private XDG folders, as in the tests:
// fcitx5 from a staged install of the build (DESTDIR), the IBus daemon with the build tree's
// component. Processes started here are stopped by their PID.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <ibus.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A key as both frameworks take it: the keysym, which for the ASCII letters and Space in the cycle
// below is the character's own code, and the X keycode.
struct Key {
    std::uint32_t sym;
    std::uint32_t xcode;  // X keycode; IBus takes the evdev code, 8 less
};
// n i h a o Space.
constexpr Key kCycle[] = {{'n', 57}, {'i', 31}, {'h', 43}, {'a', 38}, {'o', 32}, {' ', 65}};

// Forks and runs `args` through the PATH, with the child's stdout and stderr appended to `output`;
// the parent gets the child's PID, or -1 if fork failed, which stop() then ignores.
pid_t spawn(const std::vector<std::string>& args, const fs::path& output) {
    const pid_t pid = fork();
    if (pid == 0) {
        // If the log cannot be opened the child keeps writing to the parent's descriptors.
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execvp only returns on failure; _exit(127) ends the forked copy without running the
        // parent's exit handlers or destructors.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Polls `done` until it holds or `seconds` pass, returning its last result. It checks once before
// iterating, so a condition that already holds costs no wait.
bool waitFor(const std::function<bool()>& done, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    // Without this 10 ms tick, a blocking g_main_context_iteration could sleep past the deadline
    // when no other source fires, and conditions outside GLib, such as waitpid or a socket, would
    // not be checked again.
    const guint tick = g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool ok = done();
    while (!ok && Clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        ok = done();
    }
    // The tick would otherwise keep firing in every later iteration of the default context.
    g_source_remove(tick);
    return ok;
}

// Asks the child to end, gives it ten seconds to be reaped, then kills it and waits, so no zombie
// is left behind.
void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!waitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 10)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// True once something accepts connections on the Unix socket at `path`; this is the readiness test
// for both daemons. snprintf cuts off a path longer than sun_path.
bool socketAnswers(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// A private folder, XDG variables pointing into it, and a D-Bus session daemon.
class PrivateSession {
  public:
    // If mkdtemp fails, `dir_` stays empty and ready() is false; the destructor then removes
    // nothing and stop(-1) does nothing.
    PrivateSession() {
        char pattern[] = "/tmp/tavo-keystroke-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        dir_ = pattern;
        for (const char* sub : {"home", "config/fcitx5", "cache", "data", "state", "runtime"}) {
            fs::create_directories(dir_ / sub);
        }
        // owner_all gives the runtime folder mode 0700, the mode the XDG base directory spec
        // requires.
        fs::permissions(dir_ / "runtime", fs::perms::owner_all);
        setenv("HOME", (dir_ / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // Without a display variable, the processes started here cannot reach the user's X or
        // Wayland session.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        const fs::path socket = dir_ / "dbus.sock";
        address_ = "unix:path=" + socket.string();
        // Set before any spawn, so dbus-daemon and every later child inherit the private bus
        // address.
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        dbus_ =
            spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address_},
                  dir_ / "dbus.log");
        ready_ = waitFor([&] { return socketAnswers(socket); }, 10);
    }
    ~PrivateSession() {
        stop(dbus_);
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    bool ready() const { return ready_; }
    const fs::path& dir() const { return dir_; }
    const std::string& address() const { return address_; }

  private:
    fs::path dir_;
    std::string address_;
    pid_t dbus_ = -1;
    bool ready_ = false;
};

// Never with auto-start, which would start an fcitx5 of the bus daemon's own beside this one.
GVariant* callFcitx5(GDBusConnection* bus, const char* path, const char* interface,
                     const char* method, GVariant* args, const char* replyType) {
    // Returns the reply, which the caller must unref, or null on any error or after the 10 s
    // timeout; the error itself is dropped. A null `replyType` skips the reply type check.
    return g_dbus_connection_call_sync(bus, "org.fcitx.Fcitx5", path, interface, method, args,
                                       replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                       G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, nullptr);
}

// Installs the build into a stage, starts fcitx5 on the private bus with tavo as its only input
// method, then times one press and one release per iteration over D-Bus.
void BM_Fcitx5Keystroke(benchmark::State& state) {
    const fs::path stage = fs::path(TAVO_BENCH_BUILD_ROOT) / "bench-fcitx5-stage";
    const std::string install = "DESTDIR='" + stage.string() + "' '" + TAVO_BENCH_CMAKE +
                                "' --install '" + TAVO_BENCH_BUILD_ROOT + "' > /dev/null";
    // The install's output is discarded; a nonzero exit skips the benchmark.
    if (std::system(install.c_str()) != 0) {
        state.SkipWithError("the staged install failed");
        return;
    }
    // DESTDIR places files under the stage at the full prefix, so /usr/local becomes
    // stage/usr/local.
    const fs::path prefix = stage / fs::path(TAVO_BENCH_PREFIX).relative_path();
    PrivateSession session;
    if (!session.ready()) {
        state.SkipWithError("no D-Bus session daemon");
        return;
    }
    // Staged data comes before /usr/share, so what the build installed is found first.
    setenv("XDG_DATA_DIRS", ((prefix / "share").string() + ":/usr/share").c_str(), 1);
    setenv("FCITX_ADDON_DIRS",
           ((prefix / TAVO_BENCH_ADDON_DIR).string() + ":" + TAVO_BENCH_FCITX5_ADDON_DIR).c_str(),
           1);
    // One group with a us layout and tavo as its only and default item, so a new input context
    // starts in tavo.
    std::ofstream(session.dir() / "config/fcitx5/profile")
        << "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=tavo\n\n"
           "[Groups/0/Items/0]\nName=tavo\nLayout=\n\n[GroupOrder]\n0=Default\n";
    // With the display connections, panels and other protocol frontends turned off, fcitx5 runs
    // without a display and is reached only by the calls below.
    const pid_t fcitx5 = spawn({"fcitx5",
                                "--disable=xcb,wayland,waylandim,xim,classicui,kimpanel,"
                                "notificationitem,ibusfrontend,fcitx4frontend"},
                               session.dir() / "fcitx5.log");
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        session.address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    std::string path;
    // CreateInputContext is retried for up to 20 s, because the call fails until fcitx5 is up and
    // owns its name; `path` stays empty if it never answers.
    waitFor(
        [&] {
            GVariantBuilder args;
            g_variant_builder_init(&args, G_VARIANT_TYPE("a(ss)"));
            g_variant_builder_add(&args, "(ss)", "program", "tavo-bench");
            GVariant* reply = callFcitx5(bus, "/org/freedesktop/portal/inputmethod",
                                         "org.fcitx.Fcitx.InputMethod1", "CreateInputContext",
                                         g_variant_new("(a(ss))", &args), "(oay)");
            if (reply == nullptr) return false;
            const gchar* p = nullptr;
            // "&o" borrows the string from the reply, so it is copied into `path` before the
            // unref; the byte array is not read.
            g_variant_get(reply, "(&o@ay)", &p, nullptr);
            path = p;
            g_variant_unref(reply);
            return true;
        },
        20);
    if (path.empty()) {
        state.SkipWithError("fcitx5 did not answer");
    } else {
        const std::uint64_t editor = (1ull << 1) | (1ull << 4) | (1ull << 39);
        // Capabilities are set and focus given, in that order, before any key is sent; their
        // replies are dropped.
        for (const char* method : {"SetCapability", "FocusIn"}) {
            GVariant* args =
                std::string(method) == "SetCapability" ? g_variant_new("(t)", editor) : nullptr;
            if (GVariant* r = callFcitx5(bus, path.c_str(), "org.fcitx.Fcitx.InputContext1", method,
                                         args, nullptr)) {
                g_variant_unref(r);
            }
        }
        std::size_t i = 0;
        std::int64_t taken = 0;
        for (auto _ : state) {
            const Key& k = kCycle[i++ % std::size(kCycle)];
            for (const bool release : {false, true}) {
                GVariant* r = callFcitx5(
                    bus, path.c_str(), "org.fcitx.Fcitx.InputContext1", "ProcessKeyEvent",
                    g_variant_new("(uuubu)", k.sym, k.xcode, 0u, gboolean(release), 0u), "(b)");
                if (r == nullptr) {
                    state.SkipWithError("a key event failed");
                    break;
                }
                gboolean b = FALSE;
                g_variant_get(r, "(b)", &b);
                // Only presses are counted. kAvgIterations divides by iterations, so 2500 taken
                // over 3000 iterations reads 0.83.
                if (!release) taken += b ? 1 : 0;
                g_variant_unref(r);
            }
        }
        state.counters["taken"] =
            benchmark::Counter(static_cast<double>(taken), benchmark::Counter::kAvgIterations);
        // fcitx5 is asked to quit on its own first; stop() then reaps it, or kills it after ten
        // seconds.
        if (GVariant* r = callFcitx5(bus, "/controller", "org.fcitx.Fcitx.Controller1", "Exit",
                                     nullptr, nullptr)) {
            g_variant_unref(r);
        }
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    stop(fcitx5);
}
// A fixed count gives both frameworks the same keys: 3000 is 500 full cycles of six.
BENCHMARK(BM_Fcitx5Keystroke)->Unit(benchmark::kMicrosecond)->Iterations(3000);

// The same measurement through an IBus daemon on the private bus, which starts tavo from the build
// tree's component.
void BM_IBusKeystroke(benchmark::State& state) {
    PrivateSession session;
    if (!session.ready()) {
        state.SkipWithError("no D-Bus session daemon");
        return;
    }
    const fs::path socket = session.dir() / "ibus.sock";
    // Set before ibus_bus_new, so the client connects to this daemon's socket and not to the
    // user's.
    setenv("IBUS_ADDRESS", ("unix:path=" + socket.string()).c_str(), 1);
    setenv("IBUS_COMPONENT_PATH", TAVO_BENCH_COMPONENT_DIR, 1);
    const pid_t daemon =
        spawn({"ibus-daemon", "--panel=disable", "--emoji-extension=disable", "--config=disable",
               "--cache=none", "--address=unix:path=" + socket.string()},
              session.dir() / "ibus.log");
    // The result is not checked here; a daemon that never answers shows up as `ready` staying
    // false.
    waitFor([&] { return socketAnswers(socket); }, 15);
    ibus_init();
    IBusBus* bus = ibus_bus_new();
    waitFor([&] { return ibus_bus_is_connected(bus) != FALSE; }, 10);
    IBusInputContext* context = ibus_bus_create_input_context(bus, "tavo-bench");
    bool ready = false;
    if (context != nullptr) {
        ibus_input_context_set_capabilities(
            context, IBUS_CAP_PREEDIT_TEXT | IBUS_CAP_FOCUS | IBUS_CAP_LOOKUP_TABLE);
        ibus_input_context_focus_in(context);
        // The daemon starts the engine itself, so this polls for up to 20 s until the context
        // reports an engine named tavo.
        ibus_input_context_set_engine(context, "tavo");
        ready = waitFor(
            [&] {
                IBusEngineDesc* desc = ibus_input_context_get_engine(context);
                return desc != nullptr && g_strcmp0(ibus_engine_desc_get_name(desc), "tavo") == 0;
            },
            20);
    }
    if (!ready) {
        state.SkipWithError("the IBus daemon did not start tavo");
    } else {
        std::size_t i = 0;
        std::int64_t taken = 0;
        for (auto _ : state) {
            const Key& k = kCycle[i++ % std::size(kCycle)];
            // The evdev code is the X keycode less 8. The press's answer counts toward `taken`,
            // and the release's answer is ignored.
            taken += ibus_input_context_process_key_event(context, k.sym, k.xcode - 8, 0) ? 1 : 0;
            ibus_input_context_process_key_event(context, k.sym, k.xcode - 8, IBUS_RELEASE_MASK);
        }
        state.counters["taken"] =
            benchmark::Counter(static_cast<double>(taken), benchmark::Counter::kAvgIterations);
    }
    if (context != nullptr) {
        // Destroying the proxy also ends the context on the daemon's side; the unref then drops
        // the local reference.
        ibus_proxy_destroy(IBUS_PROXY(context));
        g_object_unref(context);
    }
    // FALSE asks the daemon to exit without restarting; stop() then reaps it, or kills it after
    // ten seconds.
    if (ibus_bus_is_connected(bus)) ibus_bus_exit(bus, FALSE);
    g_object_unref(bus);
    stop(daemon);
}
BENCHMARK(BM_IBusKeystroke)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace

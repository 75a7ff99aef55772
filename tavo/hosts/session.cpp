#include "hosts/session.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "core/atomic_file.h"

namespace tavo::fe {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrivatePrefix = "tavo-no-learn-";

fs::path temporaryFolder() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : base;
}

// A folder's descriptor (never through a link), or -1.
int openFolder(const fs::path& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A new private folder under the temporary folder, locked (flock) for as long as `lock` stays
// open, which tells a live run's folder from one a killed run left; nothing when none can be
// made.
std::optional<fs::path> makePrivateFolder(int& lock) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string pattern =
            (temporaryFolder() / (std::string(kPrivatePrefix) + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
        int fd = openFolder(pattern);
        if (fd < 0) continue;
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        // Another run's clean-up may have taken it before the lock: then it is gone.
        if (isFileAt(fd, pattern)) {
            lock = fd;
            return fs::path(pattern);
        }
        ::close(fd);
    }
    return std::nullopt;
}

// Removes the private folders of this user's runs that ended without removing their own (killed,
// say): those nobody holds the lock of.
void removeAbandonedFolders() {
    std::error_code ec;
    for (fs::directory_iterator it(temporaryFolder(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path& path = it->path();
        struct stat st {};
        if (path.filename().string().rfind(kPrivatePrefix, 0) != 0 ||
            ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
            continue;
        }
        int fd = openFolder(path);
        if (fd < 0) continue;
        std::error_code removed;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) fs::remove_all(path, removed);
        ::close(fd);
    }
}

}  // namespace

bool openInFileManager(const fs::path& folder, FileLogger& log) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
    const bool opened =
        uri != nullptr && g_app_info_launch_default_for_uri(uri, nullptr, &error) != FALSE;
    g_free(uri);
    if (!opened) {
        log.log("cannot open folder " + folder.string() + ": " +
                (error != nullptr ? error->message : "unknown error"));
    }
    if (error != nullptr) g_error_free(error);
    return opened;
}

void useSteadyAllocation() {
    // glibc's own starting value, kept.
    constexpr int kMapThreshold = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
}

bool notifyDesktop(const std::string& summary, const std::string& body, FileLogger& log) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    GVariant* reply = nullptr;
    if (bus != nullptr) {
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(2));
        // A bounded wait: the service may be activated on demand, but a start must not hang.
        constexpr int kTimeoutMs = 5000;
        reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.Notifications", "Notify",
            g_variant_new("(susssasa{sv}i)", "tavo", 0u, "tavo", summary.c_str(), body.c_str(),
                          nullptr, &hints, -1),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &error);
        g_object_unref(bus);
    }
    if (reply != nullptr) {
        g_variant_unref(reply);
        return true;
    }
    log.log("cannot show a desktop notification: " +
            std::string(error != nullptr ? error->message : "unknown error"));
    if (error != nullptr) g_error_free(error);
    return false;
}

void tellWhenTheDatabaseIsUnusable(const Session& session) {
    const std::string& why = session.engines->unusableDatabase();
    if (why.empty()) return;
    std::string body = why + ".";
    if (const auto& file = session.logger->logPath()) body += "\n日志：" + file->string();
    notifyDesktop("tavo 无法使用词库，本次输入不会被记住", body, *session.logger);
}

Session::Session(bool learn)
    : Session(learn, std::make_unique<GLibEventLoop>(), InstalledUserPaths()) {}

Session::Session(bool learn, std::unique_ptr<EventLoop> hostLoop, InstalledUserPaths hostPaths)
    : ownLoop_(std::move(hostLoop)), loop(*ownLoop_), paths(std::move(hostPaths)), learn_(learn) {
    std::vector<std::string> moved;
    folders = prepareUserFolders(paths, moved);
    logger = std::make_unique<FileLogger>(folders.state, learn_);
    for (const std::string& line : moved) logger->log(line);
    converter = std::make_unique<OpenCCConverter>(
        [log = logger.get()](const std::string& line) { log->log(line); });
    preferences = std::make_unique<Preferences>(loop, center, folders.config, logger.get());
    std::string whyNoEmbedding = "--no-learn 时不用字向量";
    if (learn_) embedding = CharVectorEmbedding::loadInstalled(paths, whyNoEmbedding);
    engines = std::make_unique<EngineManager>(*preferences, center, *logger, paths,
                                              EmbeddingSource(embedding.get(), whyNoEmbedding));
    if (learn_) {
        selections = std::make_unique<SelectionLogger>(
            folders.state, [this] { return loop.now(); },
            [this] { return preferences->boolForKey(prefkey::recordTypedText); });
        engines->earlySetup();
        return;
    }
    // The user's own database when there is one, so the candidates are those the user knows;
    // with its write-ahead log, which may hold the newest pages.
    std::optional<fs::path> source;
    std::error_code ec;
    if (folders.data && fs::exists(*folders.data / "tavo.db", ec)) {
        source = *folders.data / "tavo.db";
    } else {
        source = paths.resource("tavo.db");
    }
    removeAbandonedFolders();
    privateCopy_ = makePrivateFolder(privateLock_);
    if (!privateCopy_) {
        logger->log("Session: no private folder for the database copy; using the built-in lexicon");
        engines->setup(fs::path());
        return;
    }
    fs::path copy = *privateCopy_ / "tavo.db";
    if (source) {
        fs::copy_file(*source, copy, ec);
        fs::path wal = *source;
        wal += "-wal";
        if (fs::exists(wal, ec)) fs::copy_file(wal, fs::path(copy.string() + "-wal"), ec);
    }
    engines->setup(copy);
}

Session::~Session() {
    // The engine closes its database before the copy goes, and stops its embedding worker before
    // the provider goes.
    engines.reset();
    setProcessEmbeddingProvider(nullptr);
    if (privateCopy_) {
        std::error_code ec;
        fs::remove_all(*privateCopy_, ec);
        ::close(privateLock_);
    }
}

TavoInputController::Services Session::services() {
    TavoInputController::Services s(loop, center, *preferences, *engines, *logger, punctuation,
                                    tokenizer);
    s.selections = selections.get();
    s.teachesEngine = learn_;
    s.converter = converter.get();
    s.chineseVariant = chineseVariant;
    s.logFolder = folders.state;
    s.openFolder = [log = logger.get()](const fs::path& folder) {
        return openInFileManager(folder, *log);
    };
    s.version = "0.1.0";
    return s;
}

}  // namespace tavo::fe

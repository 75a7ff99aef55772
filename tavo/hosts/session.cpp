#include "hosts/session.h"

#include <gio/gio.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace tavo::fe {

namespace fs = std::filesystem;

namespace {

// A new private folder under the temporary folder; nothing when none can be made.
std::optional<fs::path> makePrivateFolder() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "tavo-no-learn-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    return fs::path(pattern);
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

Session::Session(bool learn)
    : Session(learn, std::make_unique<GLibEventLoop>(), InstalledUserPaths()) {}

Session::Session(bool learn, std::unique_ptr<EventLoop> hostLoop, InstalledUserPaths hostPaths)
    : ownLoop_(std::move(hostLoop)), loop(*ownLoop_), paths(std::move(hostPaths)), learn_(learn) {
    std::vector<std::string> moved;
    folders = prepareUserFolders(paths, moved);
    logger = std::make_unique<FileLogger>(folders.state);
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
    privateCopy_ = makePrivateFolder();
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
    }
}

TavoInputController::Services Session::services() {
    TavoInputController::Services s(loop, center, *preferences, *engines, *logger, punctuation,
                                    tokenizer);
    s.selections = selections.get();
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

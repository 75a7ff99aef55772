/*
 * Places the per-user database, creates the process's engine over it (or in memory when there is
 * none) and keeps the engine's settings in step with the preferences. earlySetup copies the
 * installed seed into the per-user folder and hands over to start, which records dbPath_ and any
 * reason in unusableDatabase_, runs the one-time conversions, pushes every setting group and the
 * ranker weights, subscribes to preference changes and registers the embedding callback. That
 * callback runs on the engine's worker thread and reaches the provider only through the
 * process-wide atomic pointer. syncCedictIfNeeded backs up the database and its write-ahead log
 * before it merges new seed rows.
 */
#include "core/engine_manager.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/file_logger.h"
#include "core/preferences.h"

namespace tavo::fe {

namespace fs = std::filesystem;

namespace {

// Atomic because the engine's worker thread reads it; the release store at 283 and the acquire
// load at 287 make the provider's own setup visible before its pointer.
std::atomic<const EmbeddingProvider*> gEmbeddingProvider{nullptr};

const char* flag(bool on) {
    return on ? "1" : "0";
}

// Shortest text that reads back as the same double, never in exponent form, and a whole number
// keeps ".0", so the engine and a person read the same figure.
std::string decimal(double value) {
    // 512 bytes hold any finite double in fixed form, whose widest cases (the largest value, the
    // smallest subnormal) need a little over 300 characters.
    char buffer[512];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0.0";
    std::string text(buffer, end);
    // For example 2 gives "2" and then "2.0", 0.1 stays "0.1", and 1e-7 gives "0.0000001".
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace

// For example {1, 0.5, 0, 0, 0, 0, 0} gives "[1.0,0.5,0.0,0.0,0.0,0.0,0.0]".
std::string rankerWeightsText(const double (&weights)[7]) {
    std::string text = "[";
    for (int i = 0; i < 7; ++i) {
        if (i > 0) text += ',';
        text += decimal(weights[i]);
    }
    return text + "]";
}

void setProcessEmbeddingProvider(const EmbeddingProvider* provider) {
    gEmbeddingProvider.store(provider, std::memory_order_release);
}

extern "C" char* tavoEmbeddingCallback(const char* text) {
    const EmbeddingProvider* provider = gEmbeddingProvider.load(std::memory_order_acquire);
    if (provider == nullptr || text == nullptr) return nullptr;
    try {
        std::optional<std::vector<double>> vector = provider->vectorFor(text);
        if (!vector || vector->empty()) return nullptr;
        std::string out = "[";
        for (std::size_t i = 0; i < vector->size(); ++i) {
            if (i > 0) out += ',';
            char buffer[64];
            // Without a format, to_chars writes the shortest round-trip form, which may use an
            // exponent; 64 bytes are more than any such form needs.
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, (*vector)[i]);
            out.append(buffer, ec == std::errc() ? end : buffer);
        }
        out += ']';
        // strdup allocates with malloc, so the engine can release the text with free; if strdup
        // fails it returns null, which the engine reads as no vector.
        return ::strdup(out.c_str());
    } catch (...) {
        // Nothing may unwind into the engine's worker thread.
        return nullptr;
    }
}

EngineManager::EngineManager(Preferences& preferences, NotificationCenter& center,
                             FileLogger& logger, const UserPaths& paths, EmbeddingSource embedding)
    : preferences_(preferences),
      center_(center),
      logger_(logger),
      paths_(paths),
      embedding_(std::move(embedding)) {}

EngineManager::~EngineManager() {
    tavo_engine_free(engine_);
}

void EngineManager::log(const std::string& message) {
    logger_.log(message);
}

void EngineManager::earlySetup() {
    std::optional<fs::path> folder = paths_.dataFolder();
    if (!folder) {
        noDatabase("no per-user folder (neither XDG_DATA_HOME nor HOME is set)");
        // Every call to start happens only while engine_ is null, so a repeated earlySetup leaves
        // a running engine alone.
        if (engine_ == nullptr) start(std::nullopt);
        return;
    }
    makePerUserFolder(*folder);
    fs::path db = *folder / "tavo.db";
    std::optional<fs::path> seed = paths_.resource("tavo.db");
    std::error_code ec;
    // equivalent reports false with ec set when either file is missing, so on a first run, before
    // the copy exists, this check passes on to the copy.
    if (seed && engine_ == nullptr && fs::equivalent(*seed, db, ec)) {
        // A per-user folder set to where the dictionary is installed (XDG_DATA_HOME pointing at
        // the installation's share folder): opened to learn, the installed file would be written.
        noDatabase("the per-user database " + db.string() +
                   " is the installed dictionary, which is only ever read");
        start(std::nullopt);
        return;
    }
    // The engine makes the copy private, never writes through a link planted in its place and
    // never replaces a database that another process placed first.
    if (seed && engine_ == nullptr) {
        // Cleared so that the strerror text below describes the copy's own failure and not one
        // left over from an earlier call.
        errno = 0;
        int copied = tavo_engine_copy_seed_database(seed->c_str(), db.c_str());
        // A result of 0 makes no copy and logs nothing; setup then opens whatever file is already
        // at the path.
        if (copied > 0) log("EngineManager: DB initial copy");
        if (copied < 0) {
            // A database made without the dictionary would be used from then on; with none the
            // next start copies again.
            noDatabase("the dictionary could not be copied to " + db.string() + " (" +
                       std::strerror(errno) + "); it is copied again at the next start");
            start(std::nullopt);
            return;
        }
    }
    setup(db);
}

void EngineManager::setup(const fs::path& dbPath) {
    if (engine_ == nullptr) start(dbPath);
}

void EngineManager::noDatabase(const std::string& why) {
    unusableDatabase_ = why + ": nothing learned in this run is kept";
    log("EngineManager: " + unusableDatabase_);
}

void EngineManager::start(const std::optional<fs::path>& dbPath) {
    // Recorded even when the open below fails, so backupUserDb still aims at this path; with
    // nullopt every backup is skipped.
    dbPath_ = dbPath;
    if (dbPath) engine_ = tavo_engine_new_with_db(dbPath->c_str());
    if (engine_ != nullptr) {
        // Dereferencing dbPath is sound here: engine_ is null on entry to start, so it can only be
        // non-null after the open at 371, which needs a path.
        log("EngineManager: engine initialized with DB " + dbPath->string());
        if (tavo_engine_decrypt_db_if_needed(engine_) == 1) {
            log("EngineManager: 用户 DB 已从加密态解密为明文");
        }
        // Runs on every start; a count above zero means rows were converted in this run and is
        // logged.
        int64_t flattened = tavo_engine_flatten_freq_and_reload(engine_);
        if (flattened > 0) {
            log("EngineManager: freq 压扁迁移完成，" + std::to_string(flattened) +
                " 条词已归到 4 档");
        }
    } else if (dbPath) {
        struct statvfs space {};
        // f_bavail counts the blocks free to unprivileged users; if statvfs itself fails, the
        // device is not reported as full.
        bool full = ::statvfs(dbPath->parent_path().c_str(), &space) == 0 && space.f_bavail == 0;
        noDatabase("the database " + dbPath->string() + " cannot be opened" +
                   (full ? " (no space left on the device)" : ""));
    }
    // Reached after a failed open or with no path at all. If even the in-memory engine fails,
    // every apply below returns early on the null engine.
    if (engine_ == nullptr) {
        engine_ = tavo_engine_new();
        if (engine_ != nullptr) log("EngineManager: engine initialized in memory mode");
    }
    applyPreferences();
    loadRankerWeights();
    // Subscribed once per start; the lambda captures this, and the subscription is a member, so it
    // ends with the manager.
    preferencesChanged_ = center_.observe(std::string(Preferences::changedNotification),
                                          [this] { applyPreferences(); });
    setupEmbeddingWorker();
}

void EngineManager::applyPreferences() {
    // Not an engine setting, but kept in step with the preferences here like the others.
    logger_.setRecordTypedText(preferences_.boolForKey(prefkey::recordTypedText));
    applyFuzzyConfig();
    applyInputMappingConfig();
    applySmartCorrectionConfig();
    applySentenceModelConfig();
    applyCorrectionDetailConfig();
    applyAutoSolidifyConfig();
}

void EngineManager::applyFuzzyConfig() {
    if (engine_ == nullptr) return;
    std::string csv = preferences_.fuzzyConfigCSV();
    tavo_engine_set_fuzzy_config(engine_, csv.c_str());
    log("EngineManager: fuzzy config applied: " + csv);
}

void EngineManager::applySwitch(std::string_view key, void (*set)(TavoEngine*, int),
                                std::string_view what) {
    if (engine_ == nullptr) return;
    const bool on = preferences_.boolForKey(key);
    set(engine_, on ? 1 : 0);
    log("EngineManager: " + std::string(what) + " enabled: " + flag(on));
}

void EngineManager::applyInputMappingConfig() {
    applySwitch(prefkey::learnInputHabits, tavo_engine_set_input_mapping_enabled, "input mapping");
}

void EngineManager::applySmartCorrectionConfig() {
    applySwitch(prefkey::smartCorrection, tavo_engine_set_smart_correction_enabled,
                "smart correction");
}

void EngineManager::applySentenceModelConfig() {
    applySwitch(prefkey::sentenceModel, tavo_engine_set_sentence_model, "sentence model");
}

void EngineManager::applyCorrectionDetailConfig() {
    if (engine_ == nullptr) return;
    bool keyboard = preferences_.boolForKey(prefkey::keyboardCorrectionEnabled);
    bool phonetic = preferences_.boolForKey(prefkey::phoneticCorrectionEnabled);
    int64_t max = preferences_.intForKey(prefkey::maxCorrections);
    tavo_engine_set_keyboard_correction_enabled(engine_, keyboard ? 1 : 0);
    tavo_engine_set_phonetic_correction_enabled(engine_, phonetic ? 1 : 0);
    tavo_engine_set_max_corrections(engine_, static_cast<uint32_t>(max));
    log(std::string("EngineManager: correction detail applied: keyboard=") + flag(keyboard) +
        " phonetic=" + flag(phonetic) + " max=" + std::to_string(max));
}

void EngineManager::applyAutoSolidifyConfig() {
    if (engine_ == nullptr) return;
    int64_t threshold = preferences_.intForKey(prefkey::autoSolidifyThreshold);
    tavo_engine_set_auto_solidify_threshold(engine_, static_cast<uint32_t>(threshold));
    log("EngineManager: auto solidify threshold: " + std::to_string(threshold));
}

void EngineManager::loadRankerWeights() {
    if (engine_ == nullptr) return;
    double weights[7] = {0, 0, 0, 0, 0, 0, 0};
    std::optional<fs::path> folder = paths_.dataFolder();
    std::error_code ec;
    // Only a missing name counts as a cold start; a dangling link or an unreadable file goes to
    // the reader and is logged as rejected with its reason.
    if (!folder || fs::symlink_status(*folder / "ranker_weights.json", ec).type() ==
                       fs::file_type::not_found) {
        log("EngineManager: no ranker_weights.json (cold start)");
    } else {
        std::string text;
        std::string why;
        if (!readWholeFile(*folder / "ranker_weights.json", text, &why, FileScope::perUser) ||
            !parseRankerWeights(text, weights, why)) {
            // A rejected file ends the same way as a cold start: seven zero weights are pushed.
            std::fill(std::begin(weights), std::end(weights), 0.0);
            log("EngineManager: ranker_weights.json rejected (" + why + "), cold start");
        }
    }
    std::string pushed = rankerWeightsText(weights);
    tavo_engine_set_ranker_weights(engine_, pushed.c_str());
    // A line is logged only for trained weights; zero weights are pushed without one.
    bool nonZero =
        std::any_of(std::begin(weights), std::end(weights), [](double w) { return w != 0; });
    if (nonZero) log("EngineManager: ranker weights loaded (trained): " + pushed);
}

bool parseRankerWeights(std::string_view text, double (&weights)[7], std::string& why) {
    // With exceptions off, malformed text yields a discarded value instead of throwing.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        why = "not JSON";
        return false;
    }
    auto it = parsed.is_object() ? parsed.find("weights") : parsed.end();
    if (!parsed.is_object() || it == parsed.end() || !it->is_array()) {
        why = "no \"weights\" list";
        return false;
    }
    if (it->size() != 7) {
        why = std::to_string(it->size()) + " weights instead of 7";
        return false;
    }
    // Read into a scratch array first, so a bad entry leaves `weights` untouched: for
    // [1,2,"x",4,5,6,7] the reason is "weight 3 is not a finite number".
    double read[7];
    for (std::size_t i = 0; i < 7; ++i) {
        const auto& value = (*it)[i];
        // An overflowing figure reads as infinity; it would swamp every other weight.
        if (!value.is_number() || !std::isfinite(value.get<double>())) {
            why = "weight " + std::to_string(i + 1) + " is not a finite number";
            return false;
        }
        read[i] = value.get<double>();
    }
    std::copy(std::begin(read), std::end(read), std::begin(weights));
    return true;
}

void EngineManager::setupEmbeddingWorker() {
    if (engine_ == nullptr) return;
    if (embedding_.provider == nullptr) {
        log("EngineManager: 字向量不可用（" + embedding_.whyMissing + "），跳过 embedding worker");
        return;
    }
    // Stored before registration so that the first callback the engine makes already finds the
    // provider.
    setProcessEmbeddingProvider(embedding_.provider);
    tavo_engine_register_embedding(engine_, tavoEmbeddingCallback);
    log("EngineManager: 字向量 embedding worker 已注册并启动");
}

void EngineManager::syncCedictIfNeeded() {
    std::optional<fs::path> seed = paths_.resource("tavo.db");
    if (!seed || engine_ == nullptr) return;
    // The hash check comes first, so an unchanged seed costs no backup copy.
    if (tavo_engine_check_tavodict_sync_needed(engine_, seed->c_str())) {
        log("DB content hash changed, syncing...");
        // The backup precedes the sync so the rows before it can be recovered from ".bak"; a
        // failed backup is only logged and the sync still runs.
        backupUserDb();
        int32_t rc = tavo_engine_sync_tavodict(engine_, seed->c_str());
        if (rc == 0) {
            log("DB synced tavodict_words from builtin (content hash changed)");
        } else {
            log("ERROR: Failed to sync tavodict_words, rc=" + std::to_string(rc));
        }
    } else {
        log("DB up to date, builtin hash matches last sync");
    }
}

void EngineManager::backupUserDb() {
    if (!dbPath_) return;
    std::error_code ec;
    if (!fs::exists(*dbPath_, ec)) return;
    fs::path backup = *dbPath_;
    backup += ".bak";
    std::string error;
    if (!copyPerUserFile(*dbPath_, backup, true, &error)) {
        log("ERROR: Failed to backup user DB: " + error);
        return;
    }
    // Committed changes the database has not checkpointed yet live in its write-ahead log; the
    // log copied under the backup's name is what SQLite reads with the backup.
    fs::path wal = *dbPath_;
    wal += "-wal";
    fs::path backupWal = backup;
    backupWal += "-wal";
    // An older backup's log is removed first; otherwise, when the live database has no log, SQLite
    // would replay that stale log onto the new backup copy.
    fs::remove(backupWal, ec);
    if (fs::exists(wal, ec) && !copyPerUserFile(wal, backupWal, true, &error)) {
        log("ERROR: Failed to backup user DB: " + error);
        return;
    }
    log("User DB backed up to " + backup.string());
}

}  // namespace tavo::fe

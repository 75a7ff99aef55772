#pragma once
// Owns the process's one engine: places the database, creates the engine, pushes the settings in
// and keeps them in step with the preferences.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/embedding_provider.h"
#include "platform/notification_center.h"
#include "platform/user_paths.h"
#include "tavocore.h"

namespace tavo::fe {

class FileLogger;
class Preferences;

// The provider behind the engine's similarity callback, or why there is none (for the log).
struct EmbeddingSource {
    EmbeddingSource(const EmbeddingProvider* provider = nullptr,
                    std::string whyMissing = "没有字向量")
        : provider(provider), whyMissing(std::move(whyMissing)) {}
    const EmbeddingProvider* provider;
    std::string whyMissing;
};

// Main thread only. Everything passed in must outlive it.
class EngineManager {
  public:
    // Without a provider in `embedding` the engine gets no similarity callback.
    EngineManager(Preferences& preferences, NotificationCenter& center, FileLogger& logger,
                  const UserPaths& paths, EmbeddingSource embedding);
    // Frees the engine (which waits for its embedding worker); it does not flush.
    ~EngineManager();
    EngineManager(const EngineManager&) = delete;
    EngineManager& operator=(const EngineManager&) = delete;

    // Creates the per-user data folder, copies the installed seed database there on first run
    // (privately, see tavo_engine_copy_seed_database), then setup(). When the copy fails the
    // engine runs in memory over the built-in lexicon, and the next start copies again. Called at
    // start and again by a controller that finds no engine.
    void earlySetup();
    // Creates the engine over `dbPath`, or in memory when that fails (nothing learned then
    // survives the process), runs the one-time conversions, pushes every setting, the ranker
    // weights and the embedding callback. A no-op once an engine exists.
    void setup(const std::filesystem::path& dbPath);

    // The engine, or null before setup; callers skip their engine call while it is null.
    TavoEngine* engine() const { return engine_; }
    const std::optional<std::filesystem::path>& dbPath() const { return dbPath_; }
    // Why this run works without its database and keeps nothing it learns, in words for the
    // user (the log has it too); empty while the database is in use.
    const std::string& unusableDatabase() const { return unusableDatabase_; }

    // Push one group of settings into the engine (nothing without one), each with its log line.
    // Every "tavo.preferencesChanged" runs them all (applyPreferences).
    void applyFuzzyConfig();
    void applyInputMappingConfig();
    void applySmartCorrectionConfig();
    void applySentenceModelConfig();
    void applyCorrectionDetailConfig();
    void applyAutoSolidifyConfig();

    // Reads "ranker_weights.json" ({"weights": [7 numbers]}); anything else pushes zero weights
    // (the plain sum) with a line that says why: the cold start, or the file's fault.
    void loadRankerWeights();
    // Registers the embedding callback when there is an engine and a provider.
    void setupEmbeddingWorker();

    // What each controller queues at start: when the installed seed's content changed since the
    // last recorded sync, back the database up and add the seed's new rows.
    void syncCedictIfNeeded();
    // Replaces "tavo.db.bak" with a copy of the database; a failed copy is logged.
    void backupUserDb();

  private:
    void start(const std::optional<std::filesystem::path>& dbPath);
    // The typed-text switch of the logger and every group above; at start and on each change.
    void applyPreferences();
    // Pushes the on/off preference `key` through `set` and logs "<what> enabled: 0|1".
    void applySwitch(std::string_view key, void (*set)(TavoEngine*, int), std::string_view what);
    void log(const std::string& message);
    // Records and logs why the database is not used.
    void noDatabase(const std::string& why);

    Preferences& preferences_;
    NotificationCenter& center_;
    FileLogger& logger_;
    const UserPaths& paths_;
    EmbeddingSource embedding_;
    TavoEngine* engine_ = nullptr;
    std::optional<std::filesystem::path> dbPath_;
    std::string unusableDatabase_;
    Subscription preferencesChanged_;
};

// The weights text the engine reads: "[" + numbers joined by "," + "]", a whole number with one
// fractional digit ("0.0").
std::string rankerWeightsText(const double (&weights)[7]);

// Reads the text of "ranker_weights.json" into `weights`: seven finite numbers under "weights".
// False with the reason in `why` (for the log), `weights` untouched.
bool parseRankerWeights(std::string_view text, double (&weights)[7], std::string& why);

// The process-wide provider the embedding callback reads. Set before the callback is registered
// and left alone while an engine may call it; null makes the callback answer "no vector".
void setProcessEmbeddingProvider(const EmbeddingProvider* provider);

// The engine's embedding callback: "[v0,v1,…]" allocated with malloc (the engine frees it), or
// null when there is no provider or no vector. Runs on the engine's worker thread.
extern "C" char* tavoEmbeddingCallback(const char* text);

}  // namespace tavo::fe

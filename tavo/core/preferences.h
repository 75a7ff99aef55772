#pragma once
// Every user setting: in memory as the store, on disk as "preferences.json" in the config folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "event_loop.h"
#include "notification_center.h"

namespace tavo::fe {

class FileLogger;

namespace prefkey {
inline constexpr std::string_view chinesePunctuation = "tavo.chinesePunctuation";
inline constexpr std::string_view candidatePageSize = "tavo.candidatePageSize";
inline constexpr std::string_view pageTurnMinusEquals = "tavo.pageTurnMinusEquals";
inline constexpr std::string_view pageTurnBrackets = "tavo.pageTurnBrackets";
inline constexpr std::string_view pageTurnCommaPeriod = "tavo.pageTurnCommaPeriod";
inline constexpr std::string_view pageTurnTab = "tavo.pageTurnTab";
inline constexpr std::string_view singleCharSortMode = "tavo.singleCharSortMode";
inline constexpr std::string_view appearance = "tavo.appearance";
inline constexpr std::string_view fuzzyPinyinEnabled = "tavo.fuzzyPinyinEnabled";
inline constexpr std::string_view fuzzyZ_ZH = "tavo.fuzzyZ_ZH";
inline constexpr std::string_view fuzzyC_CH = "tavo.fuzzyC_CH";
inline constexpr std::string_view fuzzyS_SH = "tavo.fuzzyS_SH";
inline constexpr std::string_view fuzzyN_L = "tavo.fuzzyN_L";
inline constexpr std::string_view fuzzyF_H = "tavo.fuzzyF_H";
inline constexpr std::string_view fuzzyAn_Ang = "tavo.fuzzyAn_Ang";
inline constexpr std::string_view fuzzyEn_Eng = "tavo.fuzzyEn_Eng";
inline constexpr std::string_view fuzzyIn_Ing = "tavo.fuzzyIn_Ing";
inline constexpr std::string_view jianpinMergeZhChSh = "tavo.jianpinMergeZhChSh";
inline constexpr std::string_view learnInputHabits = "tavo.learnInputHabits";
inline constexpr std::string_view smartCorrection = "tavo.smartCorrection";
// Whole-sentence guesses from the statistical sentence model instead of the one-sentence decoder.
inline constexpr std::string_view sentenceModel = "tavo.sentenceModel";
inline constexpr std::string_view keyboardCorrectionEnabled = "tavo.keyboardCorrectionEnabled";
inline constexpr std::string_view phoneticCorrectionEnabled = "tavo.phoneticCorrectionEnabled";
inline constexpr std::string_view maxCorrections = "tavo.maxCorrections";
inline constexpr std::string_view autoSolidifyThreshold = "tavo.autoSolidifyThreshold";
inline constexpr std::string_view shiftToggleEnabled = "tavo.shiftToggleEnabled";
inline constexpr std::string_view shiftToggleMode = "tavo.shiftToggleMode";
inline constexpr std::string_view shiftDoubleClickInterval = "tavo.shiftDoubleClickInterval";
inline constexpr std::string_view capslockToggleEnabled = "tavo.capslockToggleEnabled";
inline constexpr std::string_view modeIndicatorSize = "tavo.modeIndicatorSize";
inline constexpr std::string_view modeIndicatorPosition = "tavo.modeIndicatorPosition";
inline constexpr std::string_view imkUntrustedBundleIDs = "tavo.imkUntrustedBundleIDs";
inline constexpr std::string_view sourceDbBookmark = "tavo.sourceDbBookmark";
inline constexpr std::string_view dictManagerWindowFrame = "tavo.dictManagerWindowFrame";
// Off: nothing the user types is written to a file (the selection log, the debug log's lines that
// quote typed text).
inline constexpr std::string_view recordTypedText = "tavo.recordTypedText";
}  // namespace prefkey

// The enumerations behind text keys; each is stored as its case name ("system", "topLeft").
enum class IMAppearanceMode { system, light, dark };
enum class ShiftToggleMode { off, single, double_ };
enum class ModeIndicatorSize { small, medium, large };
enum class ModeIndicatorPosition { center, topLeft, topRight, bottomLeft, bottomRight };

std::string_view storedName(IMAppearanceMode mode);
std::string_view storedName(ShiftToggleMode mode);
std::string_view storedName(ModeIndicatorSize size);
std::string_view storedName(ModeIndicatorPosition position);

// Main thread only. Construct once per process, before the engine manager.
class Preferences {
  public:
    static constexpr std::string_view changedNotification = "tavo.preferencesChanged";
    static constexpr std::string_view userDictChangedNotification = "tavo.userDictChanged";
    static constexpr double saveDelay = 0.5;

    // Loads "preferences.json" from `folder`. A missing, unreadable or malformed file means the
    // whole defaults table, so the first save writes every default; a malformed regular file is
    // kept as "preferences.json.bad" by that save. `folder` may be nothing (nothing is saved);
    // `logger` may be null.
    Preferences(EventLoop& loop, NotificationCenter& center,
                std::optional<std::filesystem::path> folder, FileLogger* logger);
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // The 33 keys with their defaults: the 31 of the preferences window, the sentence model and
    // the recording of typed text.
    static const nlohmann::json& defaults();

    // The stored value when it has the asked type, else the default when that has it, else
    // false, 0 or nothing.
    bool boolForKey(std::string_view key) const;
    std::int64_t intForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;

    // The stored list (empty when absent or not a list of texts; non-text members are skipped).
    std::set<std::string> imkUntrustedBundleIDs() const;
    // The fuzzy flags as the engine reads them: "enabled,z_zh,…", sub-options listed even when
    // "enabled" is not.
    std::string fuzzyConfigCSV() const;
    // The dictionary file the manager imports from. The key holds the path in base 64; a key
    // that does not decode or names no existing file is removed (a save is scheduled).
    std::optional<std::filesystem::path> sourceDbURL();

    // Setters: store (integers clamped to the key's range), schedule a save, post
    // "tavo.preferencesChanged". A key that is unknown or of another type is left alone and
    // false is returned.
    bool setBool(std::string_view key, bool value);
    bool setInt(std::string_view key, std::int64_t value);
    bool setString(std::string_view key, std::string value);
    bool setStringList(std::string_view key, const std::set<std::string>& values);
    void setAppearance(IMAppearanceMode mode);
    void setShiftToggleMode(ShiftToggleMode mode);
    void setModeIndicatorSize(ModeIndicatorSize size);
    void setModeIndicatorPosition(ModeIndicatorPosition position);
    void setSourceDbURL(const std::filesystem::path& path);

    // Caret locating's and the reset action's writes: saved, but no notification is posted, since
    // nothing the engine uses changed.
    void addImkUntrustedBundleID(const std::string& bundleID);
    void clearImkUntrustedBundleIDs();

    // English (pass-through) mode; never saved, false in every new process.
    bool englishMode() const { return englishMode_; }
    void setEnglishMode(bool on) { englishMode_ = on; }

    // The settings as loaded or set.
    const nlohmann::json& store() const { return store_; }
    // Where the file is; nothing without a folder.
    const std::optional<std::filesystem::path>& jsonURL() const { return jsonURL_; }

    // Restarts the save timer: one save 0.5 s after the last change.
    void scheduleSave();

  private:
    void load();
    void save();
    void changed();
    void log(const std::string& message) const;

    EventLoop& loop_;
    NotificationCenter& center_;
    FileLogger* logger_;
    std::optional<std::filesystem::path> folder_;
    std::optional<std::filesystem::path> jsonURL_;
    nlohmann::json store_;
    Timer saveTimer_;
    bool englishMode_ = false;
    // The malformed file found at load, moved aside before the first save replaces it.
    bool keepBrokenFile_ = false;
};

}  // namespace tavo::fe

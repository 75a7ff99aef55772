#pragma once
// Every user setting: in memory as the store, on disk as "preferences.json" in the config folder.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/event_loop.h"
#include "platform/notification_center.h"

namespace tavo::fe {

class FileLogger;

enum class PreferenceType { boolean, integer, text, textList };

// What a reader makes of a stored integer outside its key's range (possible only by editing the
// file): the setter's clamp, the default, or the default for 0 and the clamp otherwise.
enum class OutOfRange { clamp, useDefault, zeroIsDefault };

// One setting of "preferences.json": its key, type, default and, for integers, range. Each is
// declared once, below; the store, the setters, the readers and the preferences window all go by
// these declarations.
struct PreferenceKey {
    std::string_view name;
    PreferenceType type;
    bool defaultBool = false;
    std::int64_t defaultInt = 0;
    std::string_view defaultText;
    std::int64_t min = 0;
    std::int64_t max = 0;
    OutOfRange outOfRange = OutOfRange::clamp;
    // Keys that only remember something (a window frame, a file) are absent until set.
    bool inDefaults = true;

    constexpr operator std::string_view() const { return name; }
};

constexpr PreferenceKey booleanKey(std::string_view name, bool value) {
    PreferenceKey key{};
    key.name = name;
    key.type = PreferenceType::boolean;
    key.defaultBool = value;
    return key;
}
constexpr PreferenceKey integerKey(std::string_view name, std::int64_t value, std::int64_t min,
                                   std::int64_t max, OutOfRange outOfRange = OutOfRange::clamp) {
    PreferenceKey key{};
    key.name = name;
    key.type = PreferenceType::integer;
    key.defaultInt = value;
    key.min = min;
    key.max = max;
    key.outOfRange = outOfRange;
    return key;
}
constexpr PreferenceKey textKey(std::string_view name, std::string_view value,
                                bool inDefaults = true) {
    PreferenceKey key{};
    key.name = name;
    key.type = PreferenceType::text;
    key.defaultText = value;
    key.inDefaults = inDefaults;
    return key;
}
constexpr PreferenceKey textListKey(std::string_view name) {
    PreferenceKey key{};
    key.name = name;
    key.type = PreferenceType::textList;
    return key;
}

namespace prefkey {
inline constexpr auto chinesePunctuation = booleanKey("tavo.chinesePunctuation", true);
// Out of range reads as a full row: 1..8 as stored, anything else 9.
inline constexpr auto candidatePageSize =
    integerKey("tavo.candidatePageSize", 9, 1, 9, OutOfRange::useDefault);
inline constexpr auto pageTurnMinusEquals = booleanKey("tavo.pageTurnMinusEquals", true);
inline constexpr auto pageTurnBrackets = booleanKey("tavo.pageTurnBrackets", true);
inline constexpr auto pageTurnCommaPeriod = booleanKey("tavo.pageTurnCommaPeriod", true);
inline constexpr auto pageTurnTab = booleanKey("tavo.pageTurnTab", false);
inline constexpr auto singleCharSortMode = textKey("tavo.singleCharSortMode", "commonFirst");
inline constexpr auto appearance = textKey("tavo.appearance", "system");
inline constexpr auto fuzzyPinyinEnabled = booleanKey("tavo.fuzzyPinyinEnabled", false);
inline constexpr auto fuzzyZ_ZH = booleanKey("tavo.fuzzyZ_ZH", false);
inline constexpr auto fuzzyC_CH = booleanKey("tavo.fuzzyC_CH", false);
inline constexpr auto fuzzyS_SH = booleanKey("tavo.fuzzyS_SH", false);
inline constexpr auto fuzzyN_L = booleanKey("tavo.fuzzyN_L", false);
inline constexpr auto fuzzyF_H = booleanKey("tavo.fuzzyF_H", false);
inline constexpr auto fuzzyAn_Ang = booleanKey("tavo.fuzzyAn_Ang", false);
inline constexpr auto fuzzyEn_Eng = booleanKey("tavo.fuzzyEn_Eng", false);
inline constexpr auto fuzzyIn_Ing = booleanKey("tavo.fuzzyIn_Ing", false);
inline constexpr auto shuangpinEnabled = booleanKey("tavo.shuangpinEnabled", false);
// A shipped layout's name, "user" for the layout file in the per-user folder, or a file's path.
inline constexpr auto shuangpinLayout = textKey("tavo.shuangpinLayout", "microsoft");
// On by default: zh, ch and sh typed as one initial is how users abbreviate, in any position.
inline constexpr auto jianpinMergeZhChSh = booleanKey("tavo.jianpinMergeZhChSh", true);
inline constexpr auto learnInputHabits = booleanKey("tavo.learnInputHabits", true);
inline constexpr auto smartCorrection = booleanKey("tavo.smartCorrection", true);
// Whole-sentence guesses from the statistical sentence model instead of the one-sentence decoder;
// on, since it measures better on real text (tools/README.md).
inline constexpr auto sentenceModel = booleanKey("tavo.sentenceModel", true);
inline constexpr auto keyboardCorrectionEnabled =
    booleanKey("tavo.keyboardCorrectionEnabled", true);
inline constexpr auto phoneticCorrectionEnabled =
    booleanKey("tavo.phoneticCorrectionEnabled", true);
inline constexpr auto maxCorrections = integerKey("tavo.maxCorrections", 5, 0, 20);
inline constexpr auto autoSolidifyThreshold = integerKey("tavo.autoSolidifyThreshold", 0, 0, 5);
inline constexpr auto shiftToggleEnabled = booleanKey("tavo.shiftToggleEnabled", true);
inline constexpr auto shiftToggleMode = textKey("tavo.shiftToggleMode", "single");
// Milliseconds; 0 reads as the default, other values outside the range as its nearest end.
inline constexpr auto shiftDoubleClickInterval =
    integerKey("tavo.shiftDoubleClickInterval", 400, 200, 1000, OutOfRange::zeroIsDefault);
inline constexpr auto capslockToggleEnabled = booleanKey("tavo.capslockToggleEnabled", false);
inline constexpr auto modeIndicatorSize = textKey("tavo.modeIndicatorSize", "medium");
inline constexpr auto modeIndicatorPosition = textKey("tavo.modeIndicatorPosition", "center");
// The Chinese shown and committed: "simplified", "traditional", "taiwan" (with Taiwan's own words)
// or "hongkong". The engine learns simplified text whichever is chosen.
inline constexpr auto chineseOutput = textKey("tavo.chineseOutput", "simplified");
// Applications whose own caret reports are never used again. The key keeps the name it was
// first stored under, so lists saved by earlier versions still count.
inline constexpr auto imkUntrustedBundleIDs = textListKey("tavo.imkUntrustedBundleIDs");
inline constexpr auto sourceDbBookmark = textKey("tavo.sourceDbBookmark", "", false);
inline constexpr auto dictManagerWindowFrame = textKey("tavo.dictManagerWindowFrame", "", false);
// Off: nothing the user typed is written to the selection log or quoted in the debug log.
inline constexpr auto recordTypedText = booleanKey("tavo.recordTypedText", true);
}  // namespace prefkey

// Every key, in the order the file lists them.
inline constexpr std::array kPreferenceKeys = {
    &prefkey::chinesePunctuation,
    &prefkey::candidatePageSize,
    &prefkey::pageTurnMinusEquals,
    &prefkey::pageTurnBrackets,
    &prefkey::pageTurnCommaPeriod,
    &prefkey::pageTurnTab,
    &prefkey::singleCharSortMode,
    &prefkey::appearance,
    &prefkey::fuzzyPinyinEnabled,
    &prefkey::fuzzyZ_ZH,
    &prefkey::fuzzyC_CH,
    &prefkey::fuzzyS_SH,
    &prefkey::fuzzyN_L,
    &prefkey::fuzzyF_H,
    &prefkey::fuzzyAn_Ang,
    &prefkey::fuzzyEn_Eng,
    &prefkey::fuzzyIn_Ing,
    &prefkey::shuangpinEnabled,
    &prefkey::shuangpinLayout,
    &prefkey::jianpinMergeZhChSh,
    &prefkey::learnInputHabits,
    &prefkey::smartCorrection,
    &prefkey::sentenceModel,
    &prefkey::keyboardCorrectionEnabled,
    &prefkey::phoneticCorrectionEnabled,
    &prefkey::maxCorrections,
    &prefkey::autoSolidifyThreshold,
    &prefkey::shiftToggleEnabled,
    &prefkey::shiftToggleMode,
    &prefkey::shiftDoubleClickInterval,
    &prefkey::capslockToggleEnabled,
    &prefkey::modeIndicatorSize,
    &prefkey::modeIndicatorPosition,
    &prefkey::chineseOutput,
    &prefkey::imkUntrustedBundleIDs,
    &prefkey::sourceDbBookmark,
    &prefkey::dictManagerWindowFrame,
    &prefkey::recordTypedText,
};

// The declaration of `name`; null for a key tavo does not know.
const PreferenceKey* findPreferenceKey(std::string_view name);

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

    // The 36 keys with their defaults: the 35 of the preferences window and the sentence model.
    static const nlohmann::json& defaults();

    // The stored value when it has the asked type, else the default when that has it, else
    // false, 0 or nothing. Integers outside their key's range read as the key declares.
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

    // Reads "preferences.json" again, for a process that shares the file with another that
    // writes it (the stand-alone preferences window beside an input method running inside
    // another program). Posts "tavo.preferencesChanged" when what was read differs from what is
    // held; nothing is saved. A change of this process's own not saved yet wins: nothing is read
    // while a save is pending. True when the settings changed.
    bool reload();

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

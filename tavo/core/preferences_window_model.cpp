/*
 * Turns stored settings into control values and control changes back into writes through the
 * Preferences setters, which save the file and post the change notification. Text keys become
 * segment indices through the local name tables. Checkbox tags are matched against the prefsui
 * tables. The model holds only references to its collaborators and keeps no state of its own. The
 * export, import and reset actions chain the engine manager, file panels, alerts and notification
 * center in a fixed order, stopping at the first failure or cancel.
 */
#include "core/preferences_window_model.h"

#include <algorithm>

#include "core/app_detector.h"
#include "core/atomic_file.h"
#include "core/engine_manager.h"
#include "core/file_logger.h"
#include "core/preferences.h"
#include "core/shuangpin.h"
#include "core/text_file.h"
#include "platform/chinese_converter.h"

namespace tavo::fe {

namespace {

// Each table lists the stored names in the order of its enumeration, so a name's index is the
// enumeration value. The change handlers below depend on this, since they cast a segment index
// straight to the enum.
constexpr std::array<std::string_view, 3> kAppearances{"system", "light", "dark"};
constexpr std::array<std::string_view, 3> kShiftModes{"off", "single", "double"};
constexpr std::array<std::string_view, 3> kIndicatorSizes{"small", "medium", "large"};
constexpr std::array<std::string_view, 5> kIndicatorPositions{"center", "topLeft", "topRight",
                                                              "bottomLeft", "bottomRight"};

// Returns -1 for an absent value or a name not in the table. For example, "dark" in kAppearances
// gives 2, while "Dark" or nothing gives -1.
template <std::size_t N>
int indexOf(const std::array<std::string_view, N>& names, const std::optional<std::string>& v) {
    if (!v) return -1;
    auto it = std::find(names.begin(), names.end(), *v);
    return it == names.end() ? -1 : int(it - names.begin());
}

// The copy is made before the engine's string is handed to tavo_string_free, because the text
// cannot be read after that call. A null pointer yields an empty string.
std::string takeString(char* text) {
    std::string copy = text == nullptr ? std::string() : std::string(text);
    tavo_string_free(text);
    return copy;
}

const FilePanelRequest kExportRequest{"导出用户词库", {"txt", "tsv"}, "tavo_user_dict.tsv", {}};
const FilePanelRequest kImportRequest{"导入用户词库", {"txt", "tsv"}, "", {}};

}  // namespace

PreferencesWindowModel::PreferencesWindowModel(Preferences& preferences, EngineManager& engines,
                                               FileLogger& logger, NotificationCenter& center,
                                               AppDetector* detector, Alerts& alerts,
                                               FilePanels& panels)
    : preferences_(preferences),
      engines_(engines),
      logger_(logger),
      center_(center),
      detector_(detector),
      alerts_(alerts),
      panels_(panels) {}

bool PreferencesWindowModel::checkbox(std::string_view key) const {
    return preferences_.boolForKey(key);
}

int PreferencesWindowModel::maxCorrections() const {
    return int(preferences_.intForKey(prefkey::maxCorrections));
}

int PreferencesWindowModel::pageSize() const {
    return int(preferences_.intForKey(prefkey::candidatePageSize));
}

int PreferencesWindowModel::autoSolidify() const {
    return int(preferences_.intForKey(prefkey::autoSolidifyThreshold));
}

int PreferencesWindowModel::shiftInterval() const {
    return int(preferences_.intForKey(prefkey::shiftDoubleClickInterval));
}

// An unknown appearance name shows as segment 0, "system".
int PreferencesWindowModel::appearanceSegment() const {
    return std::max(0, indexOf(kAppearances, preferences_.stringForKey(prefkey::appearance)));
}

// Only a stored text outside the three names falls back to the older boolean. For example,
// "triple" with shiftToggleEnabled on shows segment 1 (single), and with it off shows 0 (off).
int PreferencesWindowModel::shiftModeSegment() const {
    int i = indexOf(kShiftModes, preferences_.stringForKey(prefkey::shiftToggleMode));
    if (i >= 0) return i;
    return preferences_.boolForKey(prefkey::shiftToggleEnabled) ? 1 : 0;
}

// An unknown size shows as segment 1, "medium", which matches the key's default.
int PreferencesWindowModel::indicatorSizeSegment() const {
    int i = indexOf(kIndicatorSizes, preferences_.stringForKey(prefkey::modeIndicatorSize));
    return i < 0 ? 1 : i;
}

// An unknown position shows as segment 0, "center".
int PreferencesWindowModel::indicatorPositionSegment() const {
    return std::max(
        0, indexOf(kIndicatorPositions, preferences_.stringForKey(prefkey::modeIndicatorPosition)));
}

// The threshold's default of 0 and any negative value both show as "禁用".
std::string PreferencesWindowModel::solidifyText(int value) {
    return value < 1 ? "禁用" : std::to_string(value);
}

std::string PreferencesWindowModel::intervalText(int value) {
    return std::to_string(value) + " ms";
}

bool PreferencesWindowModel::correctionDetailEnabled() const {
    return preferences_.boolForKey(prefkey::smartCorrection);
}

// Only the exact text "double" enables the interval. A name that shiftModeSegment maps through the
// boolean still leaves it disabled.
bool PreferencesWindowModel::shiftIntervalEnabled() const {
    return preferences_.stringForKey(prefkey::shiftToggleMode) == "double";
}

bool PreferencesWindowModel::fuzzyPairsEnabled() const {
    return preferences_.boolForKey(prefkey::fuzzyPinyinEnabled);
}

bool PreferencesWindowModel::shuangpinLayoutEnabled() const {
    return preferences_.boolForKey(prefkey::shuangpinEnabled);
}

// The user's entry is always last, at index builtinShuangpinLayouts().size(). Both
// shuangpinLayoutIndex and shuangpinLayoutChanged rely on that position.
std::vector<std::string> PreferencesWindowModel::shuangpinLayoutTitles() {
    std::vector<std::string> titles;
    for (const auto& layout : builtinShuangpinLayouts()) titles.push_back(layout->title());
    titles.emplace_back(prefsui::shuangpinUserLayout);
    return titles;
}

// Only a shipped layout's name matches. "user", a path or any unknown text lands on the last, user
// entry.
int PreferencesWindowModel::shuangpinLayoutIndex() const {
    const std::string name = preferences_.stringForKey(prefkey::shuangpinLayout).value_or("");
    const auto& layouts = builtinShuangpinLayouts();
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        if (layouts[i]->name() == name) return int(i);
    }
    return int(layouts.size());
}

// The user file is looked up beside "preferences.json", or with no folder when there is none. A
// name no shipped layout knows and that holds no '/' is resolved as "user", so "foo" reads the
// user's file while "/a/b.txt" stays a path. Only the first error is shown.
std::string PreferencesWindowModel::shuangpinHint() const {
    std::optional<std::filesystem::path> folder;
    if (const auto& json = preferences_.jsonURL()) folder = json->parent_path();
    std::string name = preferences_.stringForKey(prefkey::shuangpinLayout).value_or("");
    if (!findShuangpinLayout(name) && name.find('/') == std::string::npos) name = "user";
    ShuangpinLayoutFile found = resolveShuangpinLayout(name, folder);
    if (found.layout) return found.layout->hint();
    return found.errors.empty() ? std::string() : "无法使用：" + found.errors.front();
}

// Choosing the last entry stores "user", which replaces any stored path. An index outside 0 to
// layouts.size() writes nothing.
void PreferencesWindowModel::shuangpinLayoutChanged(int index) {
    const auto& layouts = builtinShuangpinLayouts();
    if (index < 0 || index > int(layouts.size())) return;
    preferences_.setString(prefkey::shuangpinLayout, index == int(layouts.size())
                                                         ? std::string("user")
                                                         : layouts[std::size_t(index)]->name());
}

// An unknown key or one of another type is left unchanged by setBool, and its false result is
// ignored here.
void PreferencesWindowModel::checkboxChanged(std::string_view key, bool on) {
    preferences_.setBool(key, on);
}

// The master switch and the jianpin merge are checked first because they are not in fuzzyPairs.
// The pair tags 2002 to 2009 are distinct, so at most one pair is written.
void PreferencesWindowModel::fuzzyCheckboxChanged(int tag, bool on) {
    if (tag == prefsui::fuzzyMaster.tag) {
        preferences_.setBool(prefsui::fuzzyMaster.key, on);
        return;
    }
    if (tag == prefsui::jianpinMerge.tag) {
        preferences_.setBool(prefsui::jianpinMerge.key, on);
        return;
    }
    for (const CheckboxSpec& spec : prefsui::fuzzyPairs) {
        if (spec.tag == tag) preferences_.setBool(spec.key, on);
    }
}

void PreferencesWindowModel::pageTurnCheckboxChanged(int tag, bool on) {
    for (const CheckboxSpec& spec : prefsui::pageTurn) {
        if (spec.tag == tag) preferences_.setBool(spec.key, on);
    }
}

void PreferencesWindowModel::sliderChanged(std::string_view key, int value) {
    preferences_.setInt(key, value);
}

// A stored name that chineseVariantNamed does not recognise shows as simplified. The segment
// number is the ChineseVariant value.
int PreferencesWindowModel::chineseOutputSegment() const {
    return int(chineseVariantNamed(preferences_.stringForKey(prefkey::chineseOutput).value_or(""))
                   .value_or(ChineseVariant::simplified));
}

// The bound is the four labels, which are kept in ChineseVariant order, so the cast stays inside
// the enumeration.
void PreferencesWindowModel::chineseOutputChanged(int segment) {
    if (segment >= 0 && segment < int(prefsui::chineseOutputSegments.size())) {
        preferences_.setString(prefkey::chineseOutput,
                               std::string(storedName(ChineseVariant(segment))));
    }
}

void PreferencesWindowModel::appearanceChanged(int segment) {
    if (segment >= 0 && segment < int(kAppearances.size())) {
        preferences_.setAppearance(IMAppearanceMode(segment));
    }
}

void PreferencesWindowModel::shiftToggleModeChanged(int segment) {
    if (segment >= 0 && segment < int(kShiftModes.size())) {
        preferences_.setShiftToggleMode(ShiftToggleMode(segment));
    }
}

void PreferencesWindowModel::modeIndicatorSizeChanged(int segment) {
    if (segment >= 0 && segment < int(kIndicatorSizes.size())) {
        preferences_.setModeIndicatorSize(ModeIndicatorSize(segment));
    }
}

void PreferencesWindowModel::modeIndicatorPositionChanged(int segment) {
    if (segment >= 0 && segment < int(kIndicatorPositions.size())) {
        preferences_.setModeIndicatorPosition(ModeIndicatorPosition(segment));
    }
}

void PreferencesWindowModel::showAlert(std::string message, std::string informative) {
    alerts_.run({AlertStyle::informational, std::move(message), std::move(informative), {"好"}});
}

// The engine's text is taken before the save panel opens. Cancelling the panel drops the text
// without an alert. Write errors are shown as the writer reports them.
void PreferencesWindowModel::exportUserDict() {
    TavoEngine* engine = engines_.engine();
    if (engine == nullptr) {
        showAlert("引擎未初始化", "请稍后再试。");
        return;
    }
    char* exported = tavo_engine_export_user_dict(engine);
    if (exported == nullptr) {
        showAlert("导出失败", "无法读取用户词库。");
        return;
    }
    std::string text = takeString(exported);
    std::optional<std::filesystem::path> target = panels_.chooseFileToSave(kExportRequest);
    if (!target) return;
    std::string error;
    if (!writeFileAtomically(*target, text, &error)) showAlert("导出失败", error);
}

// Engine check, file choice, then the user database backup. The backup is made before the file is
// read, so it exists even when reading or parsing then fails.
void PreferencesWindowModel::importUserDict() {
    TavoEngine* engine = engines_.engine();
    if (engine == nullptr) {
        showAlert("引擎未初始化", "请稍后再试。");
        return;
    }
    std::optional<std::filesystem::path> source = panels_.chooseFileToOpen(kImportRequest);
    if (!source) return;
    engines_.backupUserDb();
    std::string text;
    std::string error;
    if (!readUtf8TextFile(*source, text, error)) {
        showAlert("导入失败", error);
        return;
    }
    // A file without a single row is not a dictionary; say so rather than "0 merged".
    int n = hasDictionaryRows(text) ? tavo_engine_import_user_dict(engine, text.c_str(), 1) : -1;
    if (n < 0) {
        showAlert("导入失败", "无法解析词库文件。");
        return;
    }
    showAlert("导入成功", "已合并 " + std::to_string(n) + " 条用户词。");
    center_.post(std::string(Preferences::userDictChangedNotification));
}

// run returns the index of the button pressed, so 0 is "重置". Closing or cancelling does nothing.
// The list is cleared with a save but without a change notification, then the detector is reset
// when one exists, and the action is logged.
void PreferencesWindowModel::resetCursorDetection() {
    int answer = alerts_.run(
        {AlertStyle::informational,
         "重置光标检测？",
         "将清空所有被标记为「光标坐标不可信」的应用记录。下次输入时，输入法会重新比对应用报告的"
         "光标与辅助功能接口（AT-SPI）的光标，自动重新判定哪些应用需要跳过应用报告的坐标。\n\n"
         "适用场景：升级应用版本后坐标问题已修复，或怀疑某个应用被误标记。",
         {"重置", "取消"}});
    if (answer != 0) return;
    preferences_.clearImkUntrustedBundleIDs();
    if (detector_ != nullptr) detector_->resetDetectionState();
    logger_.log("[prefs] cursor detection reset by user");
}

}  // namespace tavo::fe

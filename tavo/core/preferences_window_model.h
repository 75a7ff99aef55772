#pragma once
// The preferences window as a model: which control writes which key, how stored values become
// control values, the enabling rules, every text, and the export, import and reset actions. The
// toolkit's window builds its controls from the tables here and forwards each change.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/preferences.h"
#include "platform/alerts.h"

namespace tavo::fe {

class AppDetector;
class EngineManager;
class FileLogger;
class NotificationCenter;
class Preferences;

struct CheckboxSpec {
    std::string_view text;
    std::string_view key;
    int tag;  // 0 for checkboxes the handlers do not tell apart by tag
};

namespace prefsui {
inline constexpr std::string_view windowTitle = "tavo 偏好设置";
inline constexpr double windowWidth = 520;
inline constexpr double windowHeight = 680;

struct Tab {
    std::string_view identifier;
    std::string_view label;
};
inline constexpr std::array<Tab, 3> tabs{
    {{"general", "通用"}, {"candidate", "候选"}, {"dictionary", "词库"}}};

// General tab.
inline constexpr std::string_view habitsBox = "输入习惯";
inline constexpr CheckboxSpec chinesePunctuation{"中文标点（半角 → 全角）",
                                                 prefkey::chinesePunctuation, 0};
inline constexpr CheckboxSpec learnInputHabits{
    "学习输入习惯（本地记录简拼/混拼选择，让输入法更懂你）", prefkey::learnInputHabits, 0};
inline constexpr CheckboxSpec smartCorrection{"智能纠错（拼错时自动猜测，纠错候选以橙色显示）",
                                              prefkey::smartCorrection, 0};
inline constexpr CheckboxSpec keyboardCorrection{"  键盘误触纠错（相邻键/漏键等机械性误触）",
                                                 prefkey::keyboardCorrectionEnabled, 1001};
inline constexpr CheckboxSpec phoneticCorrection{"  发音混淆纠错（zh/z、c/ch 等平翘舌/前后鼻音）",
                                                 prefkey::phoneticCorrectionEnabled, 1002};
inline constexpr std::string_view maxCorrectionsLabel = "纠错候选上限：";
inline constexpr std::string_view maxCorrectionsNote =
    "0=禁用纠错补充（区别于总闸）；控制橙色候选占比";
inline constexpr std::string_view pageSizeLabel = "每页候选数：";
inline constexpr std::string_view solidifyLabel = "长词记忆：选";
inline constexpr std::string_view solidifySuffix = "次后记住";
inline constexpr std::string_view shortcutsNote =
    "快捷键：1-9 选词 ｜ 空格确认 ｜ ←→↑↓ 切换 ｜ Esc 取消 ｜ Shift 切换中英文 ｜ Shift+Enter "
    "输出英文";

inline constexpr std::string_view appearanceBox = "外观";
inline constexpr std::string_view appearanceLabel = "候选框主题：";
inline constexpr std::array<std::string_view, 3> appearanceSegments{"跟随系统", "浅色", "深色"};
inline constexpr std::string_view appearanceNote =
    "跟随系统：随桌面的浅色/深色风格自动切换。浅色/深色：强制候选框使用对应主题。";

inline constexpr std::string_view chineseOutputLabel = "输出文字：";
// In the order of ChineseVariant.
inline constexpr std::array<std::string_view, 4> chineseOutputSegments{"简体", "繁體", "臺灣正體",
                                                                       "香港繁體"};
inline constexpr std::string_view chineseOutputNote =
    "候选和上屏文字按所选字形转换（OpenCC）；词库仍以简体学习，来回切换不丢失记录。";

inline constexpr std::string_view modeSwitchBox = "中英文切换";
inline constexpr std::string_view shiftModeLabel = "Shift 切换：";
inline constexpr std::array<std::string_view, 3> shiftModeSegments{"关闭", "单击", "双击"};
inline constexpr std::string_view shiftIntervalLabel = "双击间隔：";
inline constexpr std::string_view shiftIntervalNote =
    "双击 Shift 时两次按键的最大间隔，越小越不容易误触但需要更快连按";
inline constexpr CheckboxSpec capslockToggle{"按 Caps Lock 切换中英文（可能与系统设置冲突，慎用）",
                                             prefkey::capslockToggleEnabled, 0};
inline constexpr std::string_view indicatorSizeLabel = "提示大小：";
inline constexpr std::array<std::string_view, 3> indicatorSizeSegments{"小", "中", "大"};
inline constexpr std::string_view indicatorPositionLabel = "提示位置：";
inline constexpr std::array<std::string_view, 5> indicatorPositionSegments{"居中", "左上", "右上",
                                                                           "左下", "右下"};

// Candidate tab.
inline constexpr std::string_view fuzzyBox = "模糊拼音";
inline constexpr CheckboxSpec fuzzyMaster{"启用模糊拼音", prefkey::fuzzyPinyinEnabled, 2001};
// The eight pairs: the first four form the left column, the rest the right one.
inline constexpr std::array<CheckboxSpec, 8> fuzzyPairs{{
    {"z / zh 不分", prefkey::fuzzyZ_ZH, 2002},
    {"c / ch 不分", prefkey::fuzzyC_CH, 2003},
    {"s / sh 不分", prefkey::fuzzyS_SH, 2004},
    {"n / l 不分", prefkey::fuzzyN_L, 2005},
    {"f / h 不分", prefkey::fuzzyF_H, 2006},
    {"an / ang 不分", prefkey::fuzzyAn_Ang, 2007},
    {"en / eng 不分", prefkey::fuzzyEn_Eng, 2008},
    {"in / ing 不分", prefkey::fuzzyIn_Ing, 2009},
}};
inline constexpr std::string_view shuangpinBox = "双拼";
inline constexpr CheckboxSpec shuangpinEnabled{"启用双拼（每个音节两键：声母键 + 韵母键）",
                                               prefkey::shuangpinEnabled, 0};
inline constexpr std::string_view shuangpinLayoutLabel = "方案：";
inline constexpr std::string_view shuangpinUserLayout =
    "自定义（配置文件夹中的 shuangpin-layout.txt）";
inline constexpr std::string_view jianpinBox = "简拼";
inline constexpr CheckboxSpec jianpinMerge{"合并 zh / ch / sh（例如 zhw 可匹配「中文」）",
                                           prefkey::jianpinMergeZhChSh, 2010};
inline constexpr std::string_view pageTurnBox = "候选翻页";
inline constexpr std::array<CheckboxSpec, 4> pageTurn{{
    {"减号等号 (- / =)", prefkey::pageTurnMinusEquals, 1},
    {"左右方括号 ([ / ])", prefkey::pageTurnBrackets, 2},
    {"逗号句号 (, / .)", prefkey::pageTurnCommaPeriod, 3},
    {"Tab / Shift + Tab", prefkey::pageTurnTab, 4},
}};

// Dictionary tab.
inline constexpr std::string_view userDictBox = "用户词库";
inline constexpr std::string_view userDictNote =
    "用户自造词和学习数据保存在本地 SQLite "
    "数据库中。你可以导出备份、从文件导入，或打开词库管理工具查看和编辑。";
inline constexpr std::string_view openDictionaryManagerButton = "打开词库管理工具…";
inline constexpr std::string_view exportButton = "导出用户词库…";
inline constexpr std::string_view importButton = "导入用户词库…";
inline constexpr std::string_view advancedBox = "高级";
inline constexpr std::string_view advancedNote =
    "输入法会自动检测哪些应用向输入法框架（IBus）报告错误的光标坐标，对这些应用改用辅助功能"
    "接口（AT-SPI）定位候选框。如果某应用被误判，或升级应用版本后坐标问题已修复，"
    "可重置检测记录让输入法重新比对。";
inline constexpr std::string_view resetCursorButton = "重置光标检测…";
inline constexpr CheckboxSpec recordTypedText{"在日志中记录输入内容（用于排序训练和排查问题）",
                                              prefkey::recordTypedText, 0};
}  // namespace prefsui

// Main thread only. Everything passed in must outlive the model; `detector` may be null (a
// window opened outside the input method has no caret detector to reset).
class PreferencesWindowModel {
  public:
    PreferencesWindowModel(Preferences& preferences, EngineManager& engines, FileLogger& logger,
                           NotificationCenter& center, AppDetector* detector, Alerts& alerts,
                           FilePanels& panels);

    // Initial control values, read when the window is built.
    bool checkbox(std::string_view key) const;
    int maxCorrections() const;  // may exceed the slider's 10: the label shows it, the slider ends
    int pageSize() const;
    int autoSolidify() const;
    int shiftInterval() const;
    int appearanceSegment() const;
    int shiftModeSegment() const;
    int indicatorSizeSegment() const;
    int indicatorPositionSegment() const;
    int chineseOutputSegment() const;

    // Value label texts.
    static std::string solidifyText(int value);  // "禁用" below 1
    static std::string intervalText(int value);  // "400 ms"

    // Enabling rules.
    bool correctionDetailEnabled() const;  // keyboard, phonetic and maximum-corrections controls
    bool shiftIntervalEnabled() const;
    bool fuzzyPairsEnabled() const;
    bool shuangpinLayoutEnabled() const;

    // The shuangpin layouts offered: the shipped ones by title, then the user's file.
    static std::vector<std::string> shuangpinLayoutTitles();
    // The stored layout's place in that list; a path or an unknown name is the user's entry.
    int shuangpinLayoutIndex() const;
    // One line on the chosen layout: its keys, or why the user's file cannot be used.
    std::string shuangpinHint() const;

    // Control handlers. Each writes through the key's setter; unknown tags and segment indices
    // write nothing.
    void checkboxChanged(std::string_view key, bool on);
    void fuzzyCheckboxChanged(int tag, bool on);
    void pageTurnCheckboxChanged(int tag, bool on);
    void shuangpinLayoutChanged(int index);
    void sliderChanged(std::string_view key, int value);
    void appearanceChanged(int segment);
    void shiftToggleModeChanged(int segment);
    void modeIndicatorSizeChanged(int segment);
    void modeIndicatorPositionChanged(int segment);
    void chineseOutputChanged(int segment);

    // Actions.
    void exportUserDict();
    void importUserDict();
    void resetCursorDetection();

  private:
    void showAlert(std::string message, std::string informative);

    Preferences& preferences_;
    EngineManager& engines_;
    FileLogger& logger_;
    NotificationCenter& center_;
    AppDetector* detector_;
    Alerts& alerts_;
    FilePanels& panels_;
};

}  // namespace tavo::fe

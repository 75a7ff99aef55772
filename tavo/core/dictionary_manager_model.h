#pragma once
// The dictionary manager as a model: both dictionaries of the running engine listed, searched,
// sorted and paged; single words added, edited and deleted; imports (other input methods' word
// lists for the user words, tab-separated text for the system words) and exports;
// one-character user words removed; the system words of another database file imported through a
// second engine. The toolkit's window shows what this model holds and forwards each action.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/alerts.h"
#include "tavocore.h"

namespace tavo::fe {

class EngineManager;
class FileLogger;
class NotificationCenter;
class Preferences;

struct UserWordEntry {
    std::string text;
    std::string pinyin;
    std::uint32_t freq = 1;
    friend bool operator==(const UserWordEntry&, const UserWordEntry&) = default;
};

struct SystemWordEntry {
    std::string text;
    std::string pinyin;
    std::int64_t freq = 0;
    friend bool operator==(const SystemWordEntry&, const SystemWordEntry&) = default;
};

enum class SortKey { original = 0, pinyin = 1, freq = 2, text = 3 };
enum class DictScope { user = 0, system = 1 };

// The engine's word-list JSON; anything but an array of objects gives an empty list; an object
// without a string "text" and a string "pinyin" is skipped; a "freq" that is not a number reads
// as 1 (user) or 0 (system).
std::vector<UserWordEntry> parseUserWords(std::string_view json);
std::vector<SystemWordEntry> parseSystemWords(std::string_view json);
// Pages of `pageSize` rows for `total` rows; at least 1.
int pageCount(std::int64_t total, int pageSize);

// A word dialog: three labelled fields, "保存" and "取消".
struct WordDialogRequest {
    std::string title;
    std::string informativeText;
    double width = 0;  // of the fields' area
    double height = 0;
    std::array<std::string, 3> labels;
    std::array<std::string, 3> values;  // text, pinyin, frequency at start
};

class WordDialogs {
  public:
    virtual ~WordDialogs() = default;
    // The three field texts when the user saved, nothing when they cancelled. Main thread.
    virtual std::optional<std::array<std::string, 3>> run(const WordDialogRequest& request) = 0;
};

struct ColumnSpec {
    std::string_view identifier;
    std::string_view title;
    double width;
};

struct ButtonSpec {
    std::string_view title;
    std::string_view toolTip;
};

namespace dictui {
inline constexpr std::string_view windowTitle = "tavo 词库管理";
inline constexpr double defaultWidth = 900;
inline constexpr double defaultHeight = 650;
inline constexpr double minimumWidth = 760;
inline constexpr double minimumHeight = 480;
inline constexpr std::array<std::string_view, 2> scopeSegments{"用户词库", "系统词库（高级）"};
inline constexpr std::string_view searchPlaceholder = "搜索词语或拼音";
inline constexpr ButtonSpec addButton{"+ 添加", "添加一条新词"};
inline constexpr ButtonSpec editButton{"编辑", "编辑选中的词"};
inline constexpr ButtonSpec deleteButton{"- 删除", "删除选中的词"};
inline constexpr ButtonSpec importButton{
    "导入",
    "导入到当前词库。用户词库：.scel 细胞词库或词语列表（每行一词，可带拼音和词频；UTF-8、UTF-16 "
    "或 GB18030）；系统词库：TSV 文件（词语 拼音 频率）"};
inline constexpr ButtonSpec exportButton{
    "导出", "导出当前词库。用户词库导出为其他拼音输入法可导入的词语列表（词语 拼音 词频）"};
inline constexpr ButtonSpec projectImportButton{
    "从项目文件导入…",
    "选择一个 tavo 词库文件（如安装目录下的 share/tavo/tavo.db），将其系统词导入当前输入法"};
inline constexpr ButtonSpec cleanButton{"清理单字",
                                        "删除用户词库中的单字记录（自造词只保留多字词）"};
inline constexpr std::string_view sortLabel = "排序:";
inline constexpr std::array<std::string_view, 4> sortItems{"原始顺序", "按拼音", "按词频",
                                                           "按词语"};
inline constexpr std::string_view pageSizeLabel = "每页:";
inline constexpr std::array<int, 3> pageSizes{100, 200, 500};
inline constexpr std::string_view prevPage = "‹";
inline constexpr std::string_view nextPage = "›";
inline constexpr std::array<ColumnSpec, 4> systemColumns{{{"text", "词语", 160},
                                                          {"pinyin", "拼音", 200},
                                                          {"freq", "词频", 90},
                                                          {"charCount", "字数", 60}}};
inline constexpr std::array<ColumnSpec, 3> userColumns{
    {{"text", "词语", 200}, {"pinyin", "拼音", 300}, {"freq", "频率", 100}}};
inline constexpr double columnMinimumWidth = 40;
inline constexpr double columnMaximumWidth = 500;
}  // namespace dictui

// Main thread only. Everything passed in must outlive the model.
class DictionaryManagerModel {
  public:
    DictionaryManagerModel(EngineManager& engines, Preferences& preferences, FileLogger& logger,
                           NotificationCenter& center, Alerts& alerts, FilePanels& panels,
                           WordDialogs& dialogs);
    // Frees the second engine.
    ~DictionaryManagerModel();
    DictionaryManagerModel(const DictionaryManagerModel&) = delete;
    DictionaryManagerModel& operator=(const DictionaryManagerModel&) = delete;

    // State.
    DictScope scope() const { return scope_; }
    const std::string& searchText() const { return searchText_; }
    SortKey sortKey() const { return sortKey_; }
    int pageSize() const { return pageSize_; }
    int currentPage() const { return currentPage_; }
    const std::vector<UserWordEntry>& userEntries() const { return userEntries_; }
    const std::vector<UserWordEntry>& allUserEntries() const { return allUserEntries_; }
    const std::vector<SystemWordEntry>& systemEntries() const { return systemEntries_; }
    std::int32_t totalSystemCount() const { return totalSystemCount_; }
    bool hasSourceEngine() const { return sourceEngine_ != nullptr; }

    // What the window shows.
    std::vector<ColumnSpec> columns() const;
    int rowCount() const;
    // The cell of `row` in the column `identifier` for the scope selected now.
    std::string cellText(int row, std::string_view identifier) const;
    const std::string& statusText() const { return status_; }
    std::string pageLabel() const;
    bool prevPageEnabled() const;
    bool nextPageEnabled() const;
    std::string infoText() const;
    std::string sourcePathText() const;
    bool projectImportVisible() const { return scope_ == DictScope::system; }
    bool cleanVisible() const { return scope_ == DictScope::user; }

    // Lists.
    void load();  // the list of the selected scope, read again
    void loadUserWords();
    void loadSystemWords();

    // Control actions.
    void scopeChanged(int segment);
    void searchChanged(std::string text);
    void sortChanged(int index);
    void pageSizeChanged(int index);
    void goPrevPage();
    void goNextPage();

    // Editing, import and export; `row` is the selected row of the current page, or -1.
    void addEntry();
    void editEntry(int row);
    void deleteEntry(int row);
    void importEntries();
    void exportEntries();
    void importFromProjectFile();
    void cleanupSingleChars();

    // The window rectangle as the toolkit saves it (opaque bytes), kept in base 64.
    std::optional<std::string> savedWindowFrame() const;
    void saveWindowFrame(std::optional<std::string> bytes);

  private:
    void reload();
    void filterUserWords();
    std::vector<UserWordEntry> filteredUserWords() const;
    std::int64_t totalItemsForCurrentScope() const;
    void showAlert(std::string message, std::string informative);
    void userDictChanged();
    void showSystemWordDialog(const SystemWordEntry* entry);
    void showUserWordDialog(const UserWordEntry* entry);
    // The merge-or-overwrite question: nothing when cancelled, else whether to overwrite.
    std::optional<bool> askOverwrite(std::string title, std::string informative);
    // The second question before an overwrite; true only for "确认覆盖".
    bool confirmOverwrite(std::string title, std::string informative);
    bool confirmOverwriteSystemDict();
    void importSystemDict(const std::string& text);
    // A cell dictionary or a word list in any encoding the readers decide, merged or overwriting.
    void importUserDict(const std::filesystem::path& file);
    bool openSourceEngine(const std::filesystem::path& path);
    void releaseSourceAccess();

    EngineManager& engines_;
    Preferences& preferences_;
    FileLogger& logger_;
    NotificationCenter& center_;
    Alerts& alerts_;
    FilePanels& panels_;
    WordDialogs& dialogs_;

    DictScope scope_ = DictScope::user;
    std::string searchText_;
    SortKey sortKey_ = SortKey::original;
    int pageSize_ = 100;
    int currentPage_ = 0;
    std::int32_t totalSystemCount_ = 0;
    std::vector<SystemWordEntry> systemEntries_;
    std::vector<UserWordEntry> userEntries_;
    std::vector<UserWordEntry> allUserEntries_;
    std::string status_;
    TavoEngine* sourceEngine_ = nullptr;
};

// The frequency field of the word dialogs: a decimal integer with an optional sign ("+" allowed).
// User words: unsigned 32-bit, anything else (empty, "abc", "-5", too large) is 1; "-0" is 0.
std::uint32_t parseUserFrequency(std::string_view field);
// System words: signed 64-bit, anything else is 0.
std::int64_t parseSystemFrequency(std::string_view field);

}  // namespace tavo::fe

/*
 * The dictionary manager window's model. It keeps the scope (user or system words), the search
 * text, the sort key, the page size and the current page, and rebuilds the visible rows whenever
 * any of them changes. User words are fetched whole from the engine, then filtered, sorted and
 * paged here; system words are fetched one page at a time with the filter passed to the engine,
 * and only that page is sorted. Adding, editing, deleting, importing and exporting go through the
 * engine's C functions behind alerts and dialogs, then reload the scope. User-word changes also
 * post a notification. A second engine, opened on a project file, is used only to export system
 * words from and is freed on release or destruction.
 */
#include "core/dictionary_manager_model.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>

#include "core/atomic_file.h"
#include "core/base64.h"
#include "core/engine_manager.h"
#include "core/file_logger.h"
#include "core/preferences.h"
#include "core/text_file.h"
#include "platform/notification_center.h"
#include "word_import.h"

namespace tavo::fe {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Copies an engine-allocated C string and hands it back to tavo_string_free, so the pointer must
// not be used afterwards. A null pointer gives an empty string.
std::string takeString(char* text) {
    std::string copy = text == nullptr ? std::string() : std::string(text);
    tavo_string_free(text);
    return copy;
}

// Leading and trailing spaces and tabs only: other white space is part of what was typed.
std::string trimSpacesAndTabs(std::string_view s) {
    // Only the ends are trimmed. For example, "\t你好 \n" keeps "你好 \n", because the trailing
    // newline stops the search from the back.
    std::size_t first = s.find_first_not_of(" \t");
    // Empty input, or input made only of spaces and tabs, gives an empty string.
    if (first == std::string_view::npos) return {};
    std::size_t last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

std::string lowercased(std::string_view s) {
    // Lower-cases with ICU's root locale, so no language-specific case rules apply. Search text,
    // word text and pinyin all go through this before they are compared.
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
    std::string out;
    u.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

// Expects a JSON array of objects. Text that is not valid JSON (parsed without exceptions) or not
// an array gives no entries. Items lacking a string "text" or "pinyin" are skipped one by one. A
// missing or non-numeric "freq" takes `missingFreq`.
template <typename Entry>
std::vector<Entry> parseWords(std::string_view text, decltype(Entry::freq) missingFreq) {
    std::vector<Entry> entries;
    json parsed = json::parse(text, nullptr, false);
    if (!parsed.is_array()) return entries;
    // Every element is checked before any is used, so a single non-object element empties the
    // whole result rather than truncating it.
    for (const json& item : parsed) {
        if (!item.is_object()) return {};
    }
    for (const json& item : parsed) {
        auto t = item.find("text");
        auto p = item.find("pinyin");
        if (t == item.end() || p == item.end() || !t->is_string() || !p->is_string()) continue;
        Entry e{t->get<std::string>(), p->get<std::string>(), missingFreq};
        auto f = item.find("freq");
        if (f != item.end() && f->is_number()) {
            // Unsigned frequencies are clamped and truncated. For example, 5.7 becomes 5, -3
            // becomes 0, and 5e9 becomes UINT32_MAX.
            if constexpr (std::is_same_v<decltype(Entry::freq), std::uint32_t>) {
                double v = f->get<double>();
                e.freq = v <= 0 ? 0 : v >= 4294967295.0 ? UINT32_MAX : std::uint32_t(v);
            } else {
                // Signed frequencies truncate floats toward zero and read integers directly.
                e.freq =
                    f->is_number_float() ? std::int64_t(f->get<double>()) : f->get<std::int64_t>();
            }
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// Stable, so equal keys keep the engine's order; texts compare by code point (byte order of
// UTF-8).
template <typename Entry>
void sortEntries(std::vector<Entry>& entries, SortKey key) {
    // The original order leaves the engine's order alone.
    switch (key) {
        case SortKey::original:
            return;
        case SortKey::pinyin:
            std::stable_sort(entries.begin(), entries.end(),
                             [](const Entry& a, const Entry& b) { return a.pinyin < b.pinyin; });
            return;
        case SortKey::freq:
            // Frequency sorts highest first; pinyin and text sort ascending.
            std::stable_sort(entries.begin(), entries.end(),
                             [](const Entry& a, const Entry& b) { return a.freq > b.freq; });
            return;
        case SortKey::text:
            std::stable_sort(entries.begin(), entries.end(),
                             [](const Entry& a, const Entry& b) { return a.text < b.text; });
            return;
    }
}

// A decimal integer with an optional sign; nothing when the text is anything else.
template <typename T>
std::optional<T> parseDecimal(std::string_view s) {
    bool negative = false;
    // At most one leading sign is accepted; the magnitude is parsed unsigned and the sign is
    // applied afterwards.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Rejects a bare sign and a doubled sign such as "+-5".
    if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
    std::uint64_t magnitude = 0;
    // from_chars accepts no spaces, so both leading and trailing characters fail. Magnitudes
    // beyond 64 bits report out of range and give nothing.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    if constexpr (std::is_unsigned_v<T>) {
        // "-0" is accepted as 0 for unsigned types; any other negative value is refused.
        if (negative && magnitude != 0) return std::nullopt;
        if (magnitude > std::numeric_limits<T>::max()) return std::nullopt;
        return T(magnitude);
    } else {
        if (negative) {
            // A negative magnitude may be one larger than the maximum. It is negated as -(m-1)-1
            // so that the lowest value never overflows: magnitude 2^63 gives -(2^63-1)-1, which is
            // INT64_MIN.
            if (magnitude > std::uint64_t(std::numeric_limits<T>::max()) + 1) return std::nullopt;
            return T(-std::int64_t(magnitude - 1) - 1);
        }
        if (magnitude > std::uint64_t(std::numeric_limits<T>::max())) return std::nullopt;
        return T(magnitude);
    }
}

// Labels of the word dialog's three fields, in the order text, pinyin, frequency. The dialogs'
// default values and the fields read back by index follow the same order.
const std::array<std::string_view, 3> kFormLabels{"词语:", "拼音:", "频率:"};

// What an import of user words did, for its closing alert. The reasons are the readers' own.
std::string importSummary(const dictimport::ImportReport& report, bool overwrite) {
    // The second count reads as "replaced" after an overwrite, and as "already present, frequency
    // increased" after a merge.
    std::string text = "新增 " + std::to_string(report.added) + " 条用户词，" +
                       (overwrite ? "替换 " : "已有并增加词频 ") + std::to_string(report.known) +
                       " 条，跳过 " + std::to_string(report.skippedCount()) + " 条。";
    // The count of deleted old words appears only when overwriting.
    if (overwrite) text += "\n原有的 " + std::to_string(report.removed) + " 条用户词已删除。";
    // This line is added only when some words had no pinyin and were annotated from the lexicon.
    if (report.readFromLexicon > 0) {
        text += "\n其中 " + std::to_string(report.readFromLexicon) +
                " 条没有拼音，按词库中的读音注音（多音字取最常用的读音）。";
    }
    // Adds one line per skip reason with its count.
    for (const auto& [reason, n] : report.skipped) {
        text += "\n跳过 " + std::to_string(n) + " 条：" + reason;
    }
    return text + "\n文件编码：" + report.encoding;
}

}  // namespace

// User words without a frequency count as 1.
std::vector<UserWordEntry> parseUserWords(std::string_view json) {
    return parseWords<UserWordEntry>(json, 1);
}

// System words without a frequency count as 0.
std::vector<SystemWordEntry> parseSystemWords(std::string_view json) {
    return parseWords<SystemWordEntry>(json, 0);
}

// Ceiling division that never gives fewer than one page. For example, 0 items make 1 page and 101
// items at 50 per page make 3. A non-positive page size also gives 1.
int pageCount(std::int64_t total, int pageSize) {
    if (pageSize <= 0) return 1;
    std::int64_t pages = (total + pageSize - 1) / pageSize;
    return int(std::max<std::int64_t>(1, pages));
}

// Anything that is not an in-range decimal falls back to 1. For example, "abc", "-3" and
// "4294967296" all give 1.
std::uint32_t parseUserFrequency(std::string_view field) {
    return parseDecimal<std::uint32_t>(field).value_or(1);
}

// Anything unparseable or outside 64 bits falls back to 0.
std::int64_t parseSystemFrequency(std::string_view field) {
    return parseDecimal<std::int64_t>(field).value_or(0);
}

DictionaryManagerModel::DictionaryManagerModel(EngineManager& engines, Preferences& preferences,
                                               FileLogger& logger, NotificationCenter& center,
                                               Alerts& alerts, FilePanels& panels,
                                               WordDialogs& dialogs)
    : engines_(engines),
      preferences_(preferences),
      logger_(logger),
      center_(center),
      alerts_(alerts),
      panels_(panels),
      dialogs_(dialogs) {
    // Loads the default scope at once. Without an engine, the table starts empty and the status
    // reports it.
    load();
}

DictionaryManagerModel::~DictionaryManagerModel() {
    // Frees the project-file engine if one is still open.
    releaseSourceAccess();
}

std::vector<ColumnSpec> DictionaryManagerModel::columns() const {
    if (scope_ == DictScope::system) {
        return {dictui::systemColumns.begin(), dictui::systemColumns.end()};
    }
    return {dictui::userColumns.begin(), dictui::userColumns.end()};
}

// Counts the rows on the current page, not the whole dictionary.
int DictionaryManagerModel::rowCount() const {
    return int(scope_ == DictScope::system ? systemEntries_.size() : userEntries_.size());
}

std::string DictionaryManagerModel::cellText(int row, std::string_view identifier) const {
    // Out-of-range rows and unknown column identifiers give empty text.
    if (row < 0 || row >= rowCount()) return {};
    auto cell = [&](const auto& e) -> std::string {
        if (identifier == "text") return e.text;
        if (identifier == "pinyin") return e.pinyin;
        if (identifier == "freq") return std::to_string(e.freq);
        // Characters are counted as graphemes, not bytes or code points.
        if (identifier == "charCount") return std::to_string(graphemeCount(e.text));
        return {};
    };
    if (scope_ == DictScope::system) return cell(systemEntries_[std::size_t(row)]);
    return cell(userEntries_[std::size_t(row)]);
}

std::string DictionaryManagerModel::pageLabel() const {
    // The page number is shown 1-based, out of the page count of the current scope's total.
    return "第 " + std::to_string(currentPage_ + 1) + "/" +
           std::to_string(pageCount(totalItemsForCurrentScope(), pageSize_)) + " 页";
}

bool DictionaryManagerModel::prevPageEnabled() const {
    return currentPage_ > 0;
}

bool DictionaryManagerModel::nextPageEnabled() const {
    // In the user scope, the total comes from re-filtering every user word on each call.
    return currentPage_ + 1 < pageCount(totalItemsForCurrentScope(), pageSize_);
}

std::string DictionaryManagerModel::infoText() const {
    if (scope_ == DictScope::user) {
        return "这里管理你的个人词库。打字时多次上屏的词会自动加入；也可以手动添加，"
               "导入其他输入法的 .scel 细胞词库或词语列表，"
               "或导出为其他拼音输入法可导入的词语列表（格式：词语 拼音 词频）。";
    }
    return "这里显示当前输入法正在使用的系统词库，可直接增删改、导入导出。如果想用另一个 tavo "
           "词库文件（如安装目录下的 "
           "share/tavo/tavo.db）覆盖或合并进来，请点击「从项目文件导入…」。";
}

std::string DictionaryManagerModel::sourcePathText() const {
    // Both scopes show the engine's database path; only the prefix differs. When no path is set,
    // the text reads as not initialised.
    std::string prefix = scope_ == DictScope::user ? "个人词库：" : "当前输入法引擎：";
    const auto& path = engines_.dbPath();
    return prefix + (path ? path->string() : std::string("未初始化"));
}

// Fetches from the engine for either scope.
void DictionaryManagerModel::load() {
    if (scope_ == DictScope::system) {
        loadSystemWords();
    } else {
        loadUserWords();
    }
}

// For user words, re-filters and re-pages the cached list without asking the engine again. System
// words have no cache, so they are fetched again.
void DictionaryManagerModel::reload() {
    if (scope_ == DictScope::system) {
        loadSystemWords();
    } else {
        filterUserWords();
    }
}

void DictionaryManagerModel::loadUserWords() {
    // Both lists are emptied first, so a missing engine or a failed read leaves an empty table
    // beside the status message.
    allUserEntries_.clear();
    userEntries_.clear();
    TavoEngine* engine = engines_.engine();
    if (engine == nullptr) {
        status_ = "输入法引擎未初始化";
        return;
    }
    char* words = tavo_engine_get_user_words(engine);
    if (words == nullptr) {
        status_ = "无法读取用户词库";
        return;
    }
    // Paging and the status line are left to filterUserWords.
    allUserEntries_ = parseUserWords(takeString(words));
    filterUserWords();
}

std::vector<UserWordEntry> DictionaryManagerModel::filteredUserWords() const {
    std::string q = lowercased(trimSpacesAndTabs(searchText_));
    // An empty query returns every entry in the engine's order.
    if (q.empty()) return allUserEntries_;
    std::vector<UserWordEntry> filtered;
    for (const UserWordEntry& e : allUserEntries_) {
        // A word matches when the query is a substring of either its text or its pinyin, ignoring
        // case.
        if (lowercased(e.text).find(q) != std::string::npos ||
            lowercased(e.pinyin).find(q) != std::string::npos) {
            filtered.push_back(e);
        }
    }
    return filtered;
}

void DictionaryManagerModel::filterUserWords() {
    std::vector<UserWordEntry> filtered = filteredUserWords();
    sortEntries(filtered, sortKey_);
    const std::size_t count = filtered.size();
    // A page that starts at or past the end is moved to the last page. For example, 120 matches,
    // 50 per page and page 5 gives (119)/50 = page 2. No matches give page 0.
    if (std::size_t(pageSize_) * std::size_t(currentPage_) >= count) {
        currentPage_ = std::max(0, (int(count) - 1) / pageSize_);
    }
    std::size_t start = std::size_t(pageSize_) * std::size_t(currentPage_);
    std::size_t end = std::min(count, start + std::size_t(pageSize_));
    // The start is capped at the count before the slice is taken.
    userEntries_.assign(filtered.begin() + std::ptrdiff_t(std::min(start, count)),
                        filtered.begin() + std::ptrdiff_t(end));
    // The status shows the whole dictionary's size, the filtered count, the page and the rows on
    // it.
    status_ = "共 " + std::to_string(allUserEntries_.size()) + " 条，筛选 " +
              std::to_string(count) + " 条 · 第 " + std::to_string(currentPage_ + 1) + "/" +
              std::to_string(pageCount(std::int64_t(count), pageSize_)) + " 页 · 本页 " +
              std::to_string(userEntries_.size()) + " 条";
}

void DictionaryManagerModel::loadSystemWords() {
    systemEntries_.clear();
    TavoEngine* engine = engines_.engine();
    if (engine == nullptr) {
        status_ = "输入法引擎未初始化";
        return;
    }
    std::string filter = trimSpacesAndTabs(searchText_);
    // An empty filter is passed as null.
    const char* f = filter.empty() ? nullptr : filter.c_str();
    // The total and the page are asked for separately. The page uses the page size as its limit
    // and the page size times the page index as its offset.
    totalSystemCount_ = tavo_engine_tavodict_word_count(engine, f);
    if (char* page = tavo_engine_get_tavodict_words(
            engine, f, std::uint64_t(pageSize_),
            std::uint64_t(pageSize_) * std::uint64_t(currentPage_))) {
        // If the page cannot be fetched, the table stays empty while the status still shows the
        // total.
        systemEntries_ = parseSystemWords(takeString(page));
    }
    // The page only: across pages the engine's order (most frequent first) stays.
    sortEntries(systemEntries_, sortKey_);
    status_ = "共 " + std::to_string(totalSystemCount_) + " 条 · 第 " +
              std::to_string(currentPage_ + 1) + "/" +
              std::to_string(pageCount(totalSystemCount_, pageSize_)) + " 页 · 本页 " +
              std::to_string(systemEntries_.size()) + " 条";
}

std::int64_t DictionaryManagerModel::totalItemsForCurrentScope() const {
    if (scope_ == DictScope::system) return totalSystemCount_;
    return std::int64_t(filteredUserWords().size());
}

void DictionaryManagerModel::scopeChanged(int segment) {
    // Segment 1 selects system words; any other value selects user words.
    scope_ = segment == 1 ? DictScope::system : DictScope::user;
    // The search text and page are reset, because they belong to the scope being left.
    searchText_.clear();
    currentPage_ = 0;
    // Uses load rather than reload so that switching to user words fetches them fresh.
    load();
}

void DictionaryManagerModel::searchChanged(std::string text) {
    searchText_ = std::move(text);
    currentPage_ = 0;
    reload();
}

void DictionaryManagerModel::sortChanged(int index) {
    // Indexes 0 to 3 map onto SortKey by value; anything else means the original order.
    sortKey_ = index >= 0 && index <= 3 ? SortKey(index) : SortKey::original;
    currentPage_ = 0;
    reload();
}

void DictionaryManagerModel::pageSizeChanged(int index) {
    // Indexes outside the three page sizes fall back to the first.
    pageSize_ = dictui::pageSizes[index >= 0 && index < 3 ? std::size_t(index) : 0];
    currentPage_ = 0;
    reload();
}

void DictionaryManagerModel::goPrevPage() {
    if (currentPage_ <= 0) return;
    --currentPage_;
    reload();
}

void DictionaryManagerModel::goNextPage() {
    // Does nothing on the last page, so the page never runs past the total.
    if (currentPage_ + 1 >= pageCount(totalItemsForCurrentScope(), pageSize_)) return;
    ++currentPage_;
    reload();
}

void DictionaryManagerModel::showAlert(std::string message, std::string informative) {
    alerts_.run({AlertStyle::informational, std::move(message), std::move(informative), {"好"}});
}

void DictionaryManagerModel::userDictChanged() {
    // Tells other listeners that the user dictionary changed on disk.
    center_.post(std::string(Preferences::userDictChangedNotification));
}

void DictionaryManagerModel::addEntry() {
    if (scope_ == DictScope::system) {
        // A null entry opens the dialog in its add form.
        showSystemWordDialog(nullptr);
    } else {
        showUserWordDialog(nullptr);
    }
}

void DictionaryManagerModel::editEntry(int row) {
    if (row < 0 || row >= rowCount()) return;
    if (scope_ == DictScope::system) {
        // The row is copied before the dialog runs, so later reloads of the table cannot touch it.
        SystemWordEntry entry = systemEntries_[std::size_t(row)];
        showSystemWordDialog(&entry);
    } else {
        UserWordEntry entry = userEntries_[std::size_t(row)];
        showUserWordDialog(&entry);
    }
}

void DictionaryManagerModel::showSystemWordDialog(const SystemWordEntry* entry) {
    WordDialogRequest request;
    request.title = entry ? "编辑系统词" : "添加系统词";
    request.informativeText =
        entry ? "修改「" + entry->text + "」的信息。" : "新增一条系统词库条目。";
    request.width = 360;
    request.height = 110;
    request.labels = {std::string(kFormLabels[0]), std::string(kFormLabels[1]),
                      std::string(kFormLabels[2])};
    request.values =
        entry ? std::array<std::string, 3>{entry->text, entry->pinyin, std::to_string(entry->freq)}
              : std::array<std::string, 3>{"", "", "1000"};
    std::optional<std::array<std::string, 3>> fields = dialogs_.run(request);
    if (!fields) return;
    std::string text = trimSpacesAndTabs((*fields)[0]);
    std::string pinyin = trimSpacesAndTabs((*fields)[1]);
    // An unparseable frequency is saved as 0 without any warning.
    std::int64_t freq = parseSystemFrequency((*fields)[2]);
    if (text.empty() || pinyin.empty()) {
        showAlert("保存失败", "词语和拼音不能为空。");
        return;
    }
    TavoEngine* engine = engines_.engine();
    // Without an engine, the edited values are dropped silently.
    if (engine == nullptr) return;
    if (entry == nullptr) {
        if (tavo_engine_add_tavodict_word(engine, text.c_str(), pinyin.c_str(), freq) != 0) {
            showAlert("添加失败", "无法写入系统词库。");
            return;
        }
    } else if (tavo_engine_update_tavodict_word(engine, entry->text.c_str(), entry->pinyin.c_str(),
                                                text.c_str(), pinyin.c_str(), freq) != 0) {
        showAlert("更新失败", "无法写入系统词库。");
        return;
    }
    loadSystemWords();
}

void DictionaryManagerModel::showUserWordDialog(const UserWordEntry* entry) {
    WordDialogRequest request;
    request.title = entry ? "编辑用户词" : "添加用户词";
    request.informativeText =
        entry ? "修改「" + entry->text + "」的拼音和频率。" : "新增一条用户词。";
    request.width = 320;
    request.height = 120;
    request.labels = {std::string(kFormLabels[0]), std::string(kFormLabels[1]),
                      std::string(kFormLabels[2])};
    request.values =
        entry ? std::array<std::string, 3>{entry->text, entry->pinyin, std::to_string(entry->freq)}
              : std::array<std::string, 3>{"", "", "1"};
    std::optional<std::array<std::string, 3>> fields = dialogs_.run(request);
    if (!fields) return;
    std::string text = trimSpacesAndTabs((*fields)[0]);
    std::string pinyin = trimSpacesAndTabs((*fields)[1]);
    std::uint32_t freq = parseUserFrequency((*fields)[2]);
    if (text.empty() || pinyin.empty()) {
        showAlert("保存失败", "词语和拼音不能为空。");
        return;
    }
    // Words of a single grapheme are refused before the engine is touched.
    if (graphemeCount(text) <= 1) {
        showAlert("保存失败", "用户词库只保存多字词。");
        return;
    }
    TavoEngine* engine = engines_.engine();
    if (engine == nullptr) return;
    // The engine's count is a C int; larger counts are kept at its maximum.
    int count = int(std::min<std::uint32_t>(freq, INT_MAX));
    // The old word is deleted before the new one is written. If the text is unchanged, the update
    // adds it back; the reverse order would delete the word just saved. The deletion's result is
    // not checked.
    if (entry != nullptr) tavo_engine_delete_user_word(engine, entry->text.c_str());
    tavo_engine_update_user_word(engine, text.c_str(), pinyin.c_str(), count);
    loadUserWords();
    userDictChanged();
}

void DictionaryManagerModel::deleteEntry(int row) {
    if (row < 0 || row >= rowCount()) return;
    std::string question;
    if (scope_ == DictScope::system) {
        const SystemWordEntry& e = systemEntries_[std::size_t(row)];
        question = "确定从系统词库删除「" + e.text + "（" + e.pinyin + "）」吗？";
    } else {
        question = "确定从用户词库删除「" + userEntries_[std::size_t(row)].text + "」吗？";
    }
    // Only the first button, delete, goes on; any other answer cancels.
    if (alerts_.run({AlertStyle::warning, "确认删除", question, {"删除", "取消"}}) != 0) return;
    TavoEngine* engine = engines_.engine();
    if (engine == nullptr) return;
    if (scope_ == DictScope::system) {
        // The system row is copied here, so loadSystemWords can replace the list afterwards.
        SystemWordEntry e = systemEntries_[std::size_t(row)];
        if (tavo_engine_delete_tavodict_word(engine, e.text.c_str(), e.pinyin.c_str()) != 0) {
            showAlert("删除失败", "无法删除系统词。");
            return;
        }
        loadSystemWords();
    } else {
        std::string text = userEntries_[std::size_t(row)].text;
        tavo_engine_delete_user_word(engine, text.c_str());
        loadUserWords();
        userDictChanged();
    }
}

void DictionaryManagerModel::importEntries() {
    const bool system = scope_ == DictScope::system;
    std::optional<fs::path> file =
        system ? panels_.chooseFileToOpen({"导入系统词库", {"txt", "tsv"}, "", {}})
               : panels_.chooseFileToOpen({"导入用户词库", {"txt", "tsv", "scel"}, "", {}});
    if (!file) return;
    // The user database is backed up as soon as a file is chosen, even if the import is later
    // cancelled or fails.
    engines_.backupUserDb();
    if (!system) {
        importUserDict(*file);
        return;
    }
    std::string text;
    std::string error;
    // System imports need UTF-8 text; user imports let the readers detect the encoding.
    if (!readUtf8TextFile(*file, text, error)) {
        showAlert("读取失败", error);
        return;
    }
    importSystemDict(text);
}

std::optional<bool> DictionaryManagerModel::askOverwrite(std::string title,
                                                         std::string informative) {
    const int answer = alerts_.run({AlertStyle::informational,
                                    std::move(title),
                                    std::move(informative),
                                    {"合并", "覆盖", "取消"}});
    // Merge is false, overwrite is true, and cancelling or closing the alert gives nothing.
    if (answer != 0 && answer != 1) return std::nullopt;
    return answer == 1;
}

bool DictionaryManagerModel::confirmOverwrite(std::string title, std::string informative) {
    // Critical style; only the first button confirms.
    return alerts_.run({AlertStyle::critical,
                        std::move(title),
                        std::move(informative),
                        {"确认覆盖", "取消"}}) == 0;
}

bool DictionaryManagerModel::confirmOverwriteSystemDict() {
    return confirmOverwrite(
        "确认覆盖系统词库？",
        "覆盖会删除当前输入法里的全部系统词，并用导入文件重新建立系统词库。此操作"
        "不可撤销，建议先导出当前系统词库作为备份。");
}

void DictionaryManagerModel::importSystemDict(const std::string& text) {
    TavoEngine* engine = engines_.engine();
    if (engine == nullptr) return;
    // Asked before the merge question: an overwrite with a file of no rows would empty the table.
    if (!hasDictionaryRows(text)) {
        showAlert("导入失败", "无法解析词库文件。");
        return;
    }
    const std::optional<bool> overwriting =
        askOverwrite("导入系统词库",
                     "合并：保留现有系统词，相同词语+拼音的条目被替换，其余不变。\n覆盖："
                     "先清空全部现有系统词，再用导入文件重建。");
    if (!overwriting) return;
    const bool overwrite = *overwriting;
    if (overwrite) {
        if (!confirmOverwriteSystemDict()) return;
        // A second backup is taken right before an overwrite, after the user has confirmed it.
        engines_.backupUserDb();
    }
    // A negative count means the engine could not parse the text.
    int n = tavo_engine_import_tavodict_dict(engine, text.c_str(), overwrite ? 1 : 0);
    if (n < 0) {
        showAlert("导入失败", "无法解析词库文件。");
        return;
    }
    showAlert("导入成功", "共导入 " + std::to_string(n) + " 条系统词。");
    loadSystemWords();
}

void DictionaryManagerModel::importUserDict(const fs::path& file) {
    TavoEngine* engine = engines_.engine();
    if (engine == nullptr) return;
    // Read before the question, so that a file that cannot be read is refused without one.
    const dictimport::ReadResult read = dictimport::readDictionaryFile(file.string());
    if (read.error) {
        showAlert("导入失败", "无法读取这个词库文件，用户词库没有改动。\n原因：" + *read.error);
        return;
    }
    const std::optional<bool> overwriting =
        askOverwrite("导入用户词库",
                     "合并：保留现有用户词，文件里已有的词增加词频，其余作为新词加入。\n覆盖："
                     "先清空全部现有用户词，再用导入文件重建。");
    if (!overwriting) return;
    const bool overwrite = *overwriting;
    if (overwrite &&
        !confirmOverwrite("确认覆盖用户词库？",
                          "覆盖会删除当前全部用户词（包括打字时学到的词），并用导入文件重新建立用户"
                          "词库。此操作不可撤销，建议先导出当前用户词库作为备份。")) {
        return;
    }
    const dictimport::ImportReport report = dictimport::importWords(
        engine, read,
        overwrite ? dictimport::ImportMode::overwrite : dictimport::ImportMode::merge);
    if (report.error) {
        showAlert("导入失败", "用户词库没有改动。\n原因：" + *report.error);
        return;
    }
    showAlert("导入成功", importSummary(report, overwrite));
    // The user list is reloaded only after success, and listeners are told afterwards.
    loadUserWords();
    userDictChanged();
}

void DictionaryManagerModel::exportEntries() {
    const bool system = scope_ == DictScope::system;
    std::optional<fs::path> file = panels_.chooseFileToSave(
        system ? FilePanelRequest{"导出系统词库", {"txt", "tsv"}, "tavo_tavodict.tsv", {}}
               : FilePanelRequest{"导出用户词库", {"txt"}, "tavo_user_dict.txt", {}});
    if (!file) return;
    std::string text;
    if (TavoEngine* engine = engines_.engine()) {
        text = system ? takeString(tavo_engine_export_tavodict_dict(engine))
                      : dictimport::exportWordList(engine).text;
    }
    // An empty export, which includes having no engine, is reported as an empty dictionary and
    // nothing is written.
    if (text.empty()) {
        showAlert("导出失败", "词库为空。");
        return;
    }
    std::string error;
    if (!writeFileAtomically(*file, text, &error)) showAlert("导出失败", error);
}

void DictionaryManagerModel::cleanupSingleChars() {
    TavoEngine* engine = engines_.engine();
    if (engine == nullptr) return;
    // The engine's count of removed single characters is shown as returned.
    int n = tavo_engine_cleanup_single_char_user_words(engine);
    showAlert("清理完成", "已删除 " + std::to_string(n) + " 条用户词库中的单字。");
    loadUserWords();
    userDictChanged();
}

void DictionaryManagerModel::importFromProjectFile() {
    TavoEngine* engine = engines_.engine();
    if (engine == nullptr) {
        showAlert("输入法引擎未初始化", "请先切换到 tavo 输入法。");
        return;
    }
    std::optional<fs::path> previous = preferences_.sourceDbURL();
    // The file panel opens in the folder of the last project file, or else in HOME when that is
    // set and non-empty.
    std::optional<fs::path> start =
        previous ? std::optional<fs::path>(previous->parent_path()) : std::nullopt;
    if (!start) {
        if (const char* home = getenv("HOME"); home != nullptr && *home != '\0') start = home;
    }
    std::optional<fs::path> file =
        panels_.chooseFileToOpen({"选择项目系统词库文件", {}, "", start});
    if (!file) return;
    // The path is remembered before the open is tried, so even a file that fails to open is
    // offered next time.
    preferences_.setSourceDbURL(*file);
    // On failure, openSourceEngine has already shown the alert.
    if (!openSourceEngine(*file)) return;

    char* exported = tavo_engine_export_tavodict_dict(sourceEngine_);
    if (exported == nullptr) {
        showAlert("导出失败", "无法读取项目系统词库。");
        return;
    }
    std::string text = takeString(exported);
    if (text.empty()) {
        showAlert("词库为空", "项目系统词库没有可导入的词。");
        return;
    }
    const std::optional<bool> overwriting =
        askOverwrite("导入项目系统词库",
                     "合并：保留当前系统词，相同词语+拼音的条目被替换，其余不变。\n覆盖："
                     "先清空当前全部系统词，再用该文件重建。");
    if (!overwriting) return;
    const bool overwrite = *overwriting;
    if (overwrite && !confirmOverwriteSystemDict()) return;
    // The backup is taken after the user has answered, for both merge and overwrite.
    engines_.backupUserDb();
    int n = tavo_engine_import_tavodict_dict(engine, text.c_str(), overwrite ? 1 : 0);
    if (n < 0) {
        showAlert("导入失败", "无法将项目系统词库导入当前输入法。");
        return;
    }
    // The engine's in-memory dictionary is reloaded after the import. If that fails, the rows are
    // written but the alert reports a failure.
    if (tavo_engine_reload_tavodict_dict(engine) != 0) {
        showAlert("导入失败", "导入成功但重载内存词库失败。");
        return;
    }
    showAlert("导入成功", "已导入 " + std::to_string(n) + " 条系统词到当前输入法。");
    loadSystemWords();
}

bool DictionaryManagerModel::openSourceEngine(const fs::path& path) {
    // Any earlier project engine is freed first, so at most one stays open.
    releaseSourceAccess();
    // Checked read-only first: opening read-write would turn an empty or foreign file into a new
    // database (the engine creates its tables), changing the file the user only meant to read.
    if (tavo_engine_tavodict_count_at_path(path.c_str()) < 0 ||
        (sourceEngine_ = tavo_engine_new_with_db(path.c_str())) == nullptr) {
        showAlert("无法打开数据库", "无法打开 " + path.string());
        return false;
    }
    logger_.log("DictionaryManager: source engine opened at " + path.string());
    return true;
}

void DictionaryManagerModel::releaseSourceAccess() {
    tavo_engine_free(sourceEngine_);
    // Reset to null so that a later open, or the destructor, does not free it again.
    sourceEngine_ = nullptr;
}

std::optional<std::string> DictionaryManagerModel::savedWindowFrame() const {
    // The frame is stored as base64 text and handed back as decoded bytes.
    std::optional<std::string> stored = preferences_.stringForKey(prefkey::dictManagerWindowFrame);
    if (!stored) return std::nullopt;
    return decodeBase64(*stored);
}

void DictionaryManagerModel::saveWindowFrame(std::optional<std::string> bytes) {
    if (bytes && !bytes->empty()) {
        preferences_.setString(prefkey::dictManagerWindowFrame, encodeBase64(*bytes));
    } else {
        // Having no bytes stores an empty string rather than removing the key.
        preferences_.setString(prefkey::dictManagerWindowFrame, "");
    }
}

}  // namespace tavo::fe

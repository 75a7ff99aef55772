/*
 * Keeps the preferences as one JSON object loaded from preferences.json in the per-user folder,
 * backed by a defaults table built from kPreferenceKeys. Readers look in the stored object first
 * and fall back to the defaults when a value is missing or has the wrong JSON type. Typed setters
 * reject unknown keys and keys of another type, write the store, schedule a delayed save and post
 * changedNotification. Saving writes the whole object atomically, and reload declines while a save
 * is pending.
 */
#include "core/preferences.h"

#include <algorithm>
#include <array>

#include "core/atomic_file.h"
#include "core/base64.h"
#include "core/file_logger.h"

namespace tavo::fe {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The trailing false covers a type value outside the enumerators.
bool hasType(const json& value, PreferenceType type) {
    switch (type) {
        case PreferenceType::boolean:
            return value.is_boolean();
        case PreferenceType::integer:
            return value.is_number_integer();
        case PreferenceType::text:
            return value.is_string();
        case PreferenceType::textList:
            return value.is_array();
    }
    return false;
}

// A text list's default is always an empty array.
json defaultOf(const PreferenceKey& key) {
    switch (key.type) {
        case PreferenceType::boolean:
            return key.defaultBool;
        case PreferenceType::integer:
            return key.defaultInt;
        case PreferenceType::text:
            return std::string(key.defaultText);
        case PreferenceType::textList:
            break;
    }
    return json::array();
}

// In-range integers pass unchanged. Take min 1, max 9 and default 5. A stored 0 reads as 5 under
// zeroIsDefault and as 1 under clamp. A stored 12 reads as 9 under both, and as 5 under
// useDefault.
std::int64_t inRange(const PreferenceKey& key, std::int64_t value) {
    if (value >= key.min && value <= key.max) return value;
    switch (key.outOfRange) {
        case OutOfRange::useDefault:
            return key.defaultInt;
        case OutOfRange::zeroIsDefault:
            if (value == 0) return key.defaultInt;
            break;
        case OutOfRange::clamp:
            break;
    }
    return std::clamp(value, key.min, key.max);
}

// Returns null for an absent key, so callers can try the store and then the defaults in one loop.
const json* lookup(const json& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

// Linear search over kPreferenceKeys. A name not in the table gives null, which every setter
// treats as a rejection.
const PreferenceKey* findPreferenceKey(std::string_view name) {
    for (const PreferenceKey* key : kPreferenceKeys) {
        if (key->name == name) return key;
    }
    return nullptr;
}

// Each storedName gives the string an enum is saved as. The enumerator that breaks out of the
// switch, and any value outside the enumerators, gets the final return.
std::string_view storedName(IMAppearanceMode mode) {
    switch (mode) {
        case IMAppearanceMode::light:
            return "light";
        case IMAppearanceMode::dark:
            return "dark";
        case IMAppearanceMode::system:
            break;
    }
    return "system";
}

std::string_view storedName(ShiftToggleMode mode) {
    switch (mode) {
        case ShiftToggleMode::off:
            return "off";
        case ShiftToggleMode::double_:
            return "double";
        case ShiftToggleMode::single:
            break;
    }
    return "single";
}

std::string_view storedName(ModeIndicatorSize size) {
    switch (size) {
        case ModeIndicatorSize::small:
            return "small";
        case ModeIndicatorSize::large:
            return "large";
        case ModeIndicatorSize::medium:
            break;
    }
    return "medium";
}

std::string_view storedName(ModeIndicatorPosition position) {
    switch (position) {
        case ModeIndicatorPosition::topLeft:
            return "topLeft";
        case ModeIndicatorPosition::topRight:
            return "topRight";
        case ModeIndicatorPosition::bottomLeft:
            return "bottomLeft";
        case ModeIndicatorPosition::bottomRight:
            return "bottomRight";
        case ModeIndicatorPosition::center:
            break;
    }
    return "center";
}

// Built once, on first use, from the keys marked inDefaults. Reads of unmarked keys fall through
// to false, 0 or nothing.
const json& Preferences::defaults() {
    static const json table = [] {
        json t = json::object();
        for (const PreferenceKey* key : kPreferenceKeys) {
            if (key->inDefaults) t[std::string(key->name)] = defaultOf(*key);
        }
        return t;
    }();
    return table;
}

Preferences::Preferences(EventLoop& loop, NotificationCenter& center,
                         std::optional<fs::path> folder, FileLogger* logger)
    : loop_(loop), center_(center), logger_(logger), folder_(std::move(folder)) {
    // Without a folder there is no file: load keeps the defaults, save does nothing, and the
    // preferences live only in memory.
    if (folder_) jsonURL_ = *folder_ / "preferences.json";
    load();
}

void Preferences::log(const std::string& message) const {
    if (logger_ != nullptr) logger_->log(message);
}

void Preferences::load() {
    // Starting from the defaults means every early return below still leaves a usable store.
    store_ = defaults();
    if (!jsonURL_) return;
    std::error_code ec;
    if (!fs::exists(*jsonURL_, ec)) return;
    std::string text;
    std::string error;
    if (!readWholeFile(*jsonURL_, text, &error, FileScope::perUser)) {
        log("Preferences: preferences.json unreadable (" + error + "), using defaults");
        return;
    }
    // Parses without exceptions. A parse error yields a discarded value, which is not an object
    // and so takes the branch below.
    json parsed = json::parse(text, nullptr, false);
    if (!parsed.is_object()) {
        log("Preferences: preferences.json is not a JSON object, using defaults; it is kept as "
            "preferences.json.bad at the next save");
        // Makes the next save rename the file aside rather than overwrite it.
        keepBrokenFile_ = true;
        return;
    }
    // The parsed object replaces the defaults outright. Keys it lacks are still answered from the
    // defaults table at read time, and keys unknown to the table are kept and written back on
    // save.
    store_ = std::move(parsed);
    // Wrong-typed entries are only logged, not removed; readers skip them.
    for (const auto& [key, value] : store_.items()) {
        const PreferenceKey* spec = findPreferenceKey(key);
        if (spec != nullptr && !hasType(value, spec->type)) {
            log("Preferences: " + key + " has a value of the wrong type, its default is used");
        }
    }
}

bool Preferences::boolForKey(std::string_view key) const {
    for (const json* value : {lookup(store_, key), lookup(defaults(), key)}) {
        if (value != nullptr && value->is_boolean()) return value->get<bool>();
    }
    return false;
}

std::int64_t Preferences::intForKey(std::string_view key) const {
    const PreferenceKey* spec = findPreferenceKey(key);
    for (const json* value : {lookup(store_, key), lookup(defaults(), key)}) {
        if (value == nullptr || !value->is_number_integer()) continue;
        // Unsigned values beyond the signed range saturate instead of wrapping negative.
        const std::int64_t read = value->is_number_unsigned()
                                      ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                            value->get<std::uint64_t>(), INT64_MAX))
                                      : value->get<std::int64_t>();
        // Range rules apply only to keys declared as integers. An integer under an unknown or
        // non-integer key is returned as read.
        return spec != nullptr && spec->type == PreferenceType::integer ? inRange(*spec, read)
                                                                        : read;
    }
    return 0;
}

std::optional<std::string> Preferences::stringForKey(std::string_view key) const {
    for (const json* value : {lookup(store_, key), lookup(defaults(), key)}) {
        if (value != nullptr && value->is_string()) return value->get<std::string>();
    }
    return std::nullopt;
}

// Reads the store only, never the defaults. Non-string elements are skipped, and duplicates
// collapse in the set.
std::set<std::string> Preferences::imkUntrustedBundleIDs() const {
    std::set<std::string> ids;
    const json* list = lookup(store_, prefkey::imkUntrustedBundleIDs);
    if (list == nullptr || !list->is_array()) return ids;
    for (const json& id : *list) {
        if (id.is_string()) ids.insert(id.get<std::string>());
    }
    return ids;
}

std::string Preferences::fuzzyConfigCSV() const {
    static constexpr std::pair<std::string_view, std::string_view> kTokens[] = {
        {prefkey::fuzzyPinyinEnabled, "enabled"},
        {prefkey::fuzzyZ_ZH, "z_zh"},
        {prefkey::fuzzyC_CH, "c_ch"},
        {prefkey::fuzzyS_SH, "s_sh"},
        {prefkey::fuzzyN_L, "n_l"},
        {prefkey::fuzzyF_H, "f_h"},
        {prefkey::fuzzyAn_Ang, "an_ang"},
        {prefkey::fuzzyEn_Eng, "en_eng"},
        {prefkey::fuzzyIn_Ing, "in_ing"},
        {prefkey::jianpinMergeZhChSh, "jianpin_merge_zh_ch_sh"},
    };
    std::string csv;
    // Enabled switches contribute their tokens in table order. For example, only
    // fuzzyPinyinEnabled and fuzzyN_L on gives "enabled,n_l".
    for (const auto& [key, token] : kTokens) {
        if (!boolForKey(key)) continue;
        if (!csv.empty()) csv += ',';
        csv += token;
    }
    return csv;
}

std::optional<fs::path> Preferences::sourceDbURL() {
    std::optional<std::string> bookmark = stringForKey(prefkey::sourceDbBookmark);
    if (!bookmark) return std::nullopt;
    std::optional<std::string> path = decodeBase64(*bookmark);
    std::error_code ec;
    if (path && !path->empty() && fs::is_regular_file(*path, ec)) return fs::path(*path);
    // A bookmark that does not decode, is empty or names no regular file is erased and a save
    // scheduled, without posting changedNotification.
    store_.erase(std::string(prefkey::sourceDbBookmark));
    scheduleSave();
    return std::nullopt;
}

bool Preferences::setBool(std::string_view key, bool value) {
    const PreferenceKey* spec = findPreferenceKey(key);
    if (spec == nullptr || spec->type != PreferenceType::boolean) return false;
    store_[std::string(key)] = value;
    changed();
    return true;
}

bool Preferences::setInt(std::string_view key, std::int64_t value) {
    const PreferenceKey* spec = findPreferenceKey(key);
    if (spec == nullptr || spec->type != PreferenceType::integer) return false;
    // Setters clamp and never apply the useDefault rule: with max 9, setInt(12) stores 9.
    store_[std::string(key)] = std::clamp(value, spec->min, spec->max);
    changed();
    return true;
}

bool Preferences::setString(std::string_view key, std::string value) {
    const PreferenceKey* spec = findPreferenceKey(key);
    if (spec == nullptr || spec->type != PreferenceType::text) return false;
    store_[std::string(key)] = std::move(value);
    changed();
    return true;
}

bool Preferences::setStringList(std::string_view key, const std::set<std::string>& values) {
    const PreferenceKey* spec = findPreferenceKey(key);
    if (spec == nullptr || spec->type != PreferenceType::textList) return false;
    // The set is stored as a JSON array in its sorted order.
    store_[std::string(key)] = values;
    changed();
    return true;
}

void Preferences::setAppearance(IMAppearanceMode mode) {
    setString(prefkey::appearance, std::string(storedName(mode)));
}

void Preferences::setShiftToggleMode(ShiftToggleMode mode) {
    setString(prefkey::shiftToggleMode, std::string(storedName(mode)));
}

void Preferences::setModeIndicatorSize(ModeIndicatorSize size) {
    setString(prefkey::modeIndicatorSize, std::string(storedName(size)));
}

void Preferences::setModeIndicatorPosition(ModeIndicatorPosition position) {
    setString(prefkey::modeIndicatorPosition, std::string(storedName(position)));
}

void Preferences::setSourceDbURL(const fs::path& path) {
    setString(prefkey::sourceDbBookmark, encodeBase64(path.string()));
}

void Preferences::addImkUntrustedBundleID(const std::string& bundleID) {
    std::set<std::string> ids = imkUntrustedBundleIDs();
    ids.insert(bundleID);
    // Untrusted IDs only schedule a save; no changedNotification is posted, here or when clearing.
    store_[std::string(prefkey::imkUntrustedBundleIDs)] = ids;
    scheduleSave();
}

void Preferences::clearImkUntrustedBundleIDs() {
    store_[std::string(prefkey::imkUntrustedBundleIDs)] = json::array();
    scheduleSave();
}

void Preferences::changed() {
    scheduleSave();
    center_.post(std::string(changedNotification));
}

bool Preferences::reload() {
    // A pending save means the store holds changes the file lacks, and reloading now would replace
    // them with older values.
    if (saveTimer_.pending()) return false;
    const nlohmann::json held = std::move(store_);
    load();
    // Posts only when the loaded content differs from what was held, so reading back the store's
    // own save stays silent.
    if (store_ == held) return false;
    log("Preferences: preferences.json changed by another program, reloaded");
    center_.post(std::string(changedNotification));
    return true;
}

void Preferences::scheduleSave() {
    saveTimer_ = loop_.singleShot(saveDelay, [this] { save(); });
}

void Preferences::save() {
    if (!jsonURL_) return;
    std::error_code ec;
    // jsonURL_ is set only together with folder_, so dereferencing folder_ here is covered by the
    // check above.
    makePerUserFolder(*folder_);
    if (keepBrokenFile_) {
        fs::path kept = *jsonURL_;
        kept += ".bad";
        fs::rename(*jsonURL_, kept, ec);
        // On a failed rename nothing is written, so the unparseable file is not overwritten, and
        // keepBrokenFile_ stays set for the next save to try again.
        if (ec) {
            log("Preferences: cannot keep the malformed preferences.json (" + ec.message() +
                "), not saving");
            return;
        }
        keepBrokenFile_ = false;
        log("Preferences: the malformed preferences.json was kept as preferences.json.bad");
    }
    // Texts that are not UTF-8 (possible only through a setter) are written with U+FFFD instead
    // of making the whole save fail.
    std::string text = store_.dump(2, ' ', false, json::error_handler_t::replace);
    text += '\n';
    std::string error;
    // A failed write is only logged. The store keeps the values, and the next change schedules
    // another attempt.
    if (!writeFileAtomically(*jsonURL_, text, &error, FileScope::perUser)) {
        log("Preferences: cannot save preferences.json (" + error + ")");
    }
}

}  // namespace tavo::fe

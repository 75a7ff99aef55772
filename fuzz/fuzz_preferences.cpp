// "preferences.json" as the input method loads it: every reader keeps to its key's type and
// range whatever the file holds, and a save after a change writes a file that loads again.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/preferences.h"
#include "fuzz_support.h"
#include "platform/fakes/fake_event_loop.h"

namespace {

namespace fs = std::filesystem;

// A new folder for one input, in memory where there is such a folder: every save is flushed to
// disk otherwise.
fs::path makeFolder() {
    std::error_code ec;
    const fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "tavo-fuzz-XXXXXX").string();
    tavo::fuzz::require(::mkdtemp(pattern.data()) != nullptr, "a temporary folder");
    return fs::path(pattern);
}

void readEveryKey(const tavo::fe::Preferences& preferences) {
    using tavo::fe::PreferenceType;
    for (const tavo::fe::PreferenceKey* key : tavo::fe::kPreferenceKeys) {
        switch (key->type) {
            case PreferenceType::boolean:
                (void)preferences.boolForKey(*key);
                break;
            case PreferenceType::integer: {
                const std::int64_t value = preferences.intForKey(*key);
                tavo::fuzz::require(value >= key->min && value <= key->max, "an integer in range");
                break;
            }
            case PreferenceType::text:
                (void)preferences.stringForKey(*key);
                break;
            case PreferenceType::textList:
                break;
        }
    }
    (void)preferences.imkUntrustedBundleIDs();
    (void)preferences.fuzzyConfigCSV();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path folder = makeFolder();
    {
        std::ofstream out(folder / "preferences.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    tavo::fe::FakeEventLoop loop;
    tavo::fe::NotificationCenter center;
    tavo::fe::Preferences preferences(loop, center, folder, nullptr);
    readEveryKey(preferences);
    (void)preferences.sourceDbURL();
    preferences.setBool(tavo::fe::prefkey::recordTypedText, false);
    loop.advance(tavo::fe::Preferences::saveDelay + 1);

    tavo::fe::Preferences saved(loop, center, folder, nullptr);
    tavo::fuzz::require(!saved.boolForKey(tavo::fe::prefkey::recordTypedText),
                        "a saved change loads again");
    readEveryKey(saved);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}

#pragma once
// What quendel does with its command line: register, wait for the sources, enable and select
// them, report. Free of any platform so that it runs against a fake service in tests.
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "input_sources.h"

namespace quendel {

// The bundle information the tool carries; on this platform nothing reads it, but the values
// stay what the installer and uninstaller know the tool by.
inline constexpr const char* kBundleIdentifier = "com.tavo.setup";
inline constexpr const char* kBundleName = "tavo";

// An input source is ours when its identifier contains this word.
inline constexpr const char* kMatchingWord = "tavo";

// Everything quendel prints, as printf formats, gathered so that a test can read them all.
inline constexpr const char* kUsageText = "用法: quendel <app-path>\n";
inline constexpr const char* kNoServiceText = "quendel: the IBus daemon does not answer\n";
// Registering means making sure IBus has loaded the component installed under the app path.
inline constexpr const char* kRegisterFailedFormat = "注册 IBus 组件失败: %d（继续尝试 enable）\n";
inline constexpr const char* kEnableFormat = "  Enable %s → %d\n";
inline constexpr const char* kSelectFormat = "  Select %s → %d\n";
inline constexpr const char* kDisableFormat = "  Disable %s → %d\n";
inline constexpr const char* kSummaryFormat = "IBus 已处理 %zu 个 tavo 输入源（共匹配 %zu 个）\n";
// With `--fcitx5`: registering means making sure fcitx5 has read the add-on installed under the
// app path.
inline constexpr const char* kFcitx5NoServiceText = "quendel: fcitx5 does not answer\n";
inline constexpr const char* kFcitx5RegisterFailedFormat =
    "fcitx5 未载入 tavo 附加组件: %d（继续尝试 enable）\n";
inline constexpr const char* kFcitx5SummaryFormat =
    "fcitx5 已处理 %zu 个 tavo 输入源（共匹配 %zu 个）\n";
// A source that could not be selected, on standard error: what went wrong and what to do. The
// source, the code and tavo's log file fill it in.
inline constexpr const char* kSelectFailedFormat =
    "quendel: IBus did not switch to %s (%d): the tavo engine did not start or did not answer.\n"
    "  See tavo's log %s and the IBus daemon's messages (\"ibus-daemon --replace --verbose\" in "
    "a terminal shows them),\n"
    "  then run \"ibus restart\" and this command again.\n";
inline constexpr const char* kFcitx5SelectFailedFormat =
    "quendel: fcitx5 did not switch to %s (%d): the tavo add-on did not load or did not answer.\n"
    "  See tavo's log %s and fcitx5's messages (\"fcitx5 --replace --verbose='*=4'\" in a "
    "terminal shows them),\n"
    "  then restart fcitx5 (\"fcitx5 -r -d\") and run this command again.\n";
// Where tavo's log is when nothing else is said.
inline constexpr const char* kDefaultLogFile = "~/.local/state/tavo/debug.log";
inline constexpr const char* kTexts[] = {
    kUsageText,           kNoServiceText,       kRegisterFailedFormat,
    kEnableFormat,        kSelectFormat,        kDisableFormat,
    kSummaryFormat,       kFcitx5NoServiceText, kFcitx5RegisterFailedFormat,
    kFcitx5SummaryFormat, kSelectFailedFormat,  kFcitx5SelectFailedFormat};

// The lines that name the framework quendel works with.
struct FrameworkTexts {
    const char* no_service;
    const char* register_failed_format;
    const char* summary_format;
    const char* select_failed_format;
};
inline constexpr FrameworkTexts kIBusTexts{kNoServiceText, kRegisterFailedFormat, kSummaryFormat,
                                           kSelectFailedFormat};
inline constexpr FrameworkTexts kFcitx5Texts{kFcitx5NoServiceText, kFcitx5RegisterFailedFormat,
                                             kFcitx5SummaryFormat, kFcitx5SelectFailedFormat};

struct Waits {
    int max_listings = 6;
    std::size_t enough = 2;
    // Called before every listing; the tool waits half a second there.
    std::function<void()> before_listing;
};

// Reaches the service once the command line is known to be usable; null when it cannot.
using Connect = std::function<std::unique_ptr<InputSources>()>;

// `quendel <app-path>` (further arguments ignored) and `quendel --unregister`. Returns the exit
// status: 1 for a usage error, an unreachable service or when no source was processed, else 0;
// a source enabled but not selected counts as processed, and the failure is explained on `err`,
// naming tavo's `log_file`.
int run(const std::vector<std::string>& args, const Connect& connect, const Waits& waits,
        std::ostream& out, std::ostream& err, const FrameworkTexts& texts = kIBusTexts,
        const std::string& log_file = kDefaultLogFile);

}  // namespace quendel

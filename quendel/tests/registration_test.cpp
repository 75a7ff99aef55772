/*
 * Tests run from registration.h against an in-memory InputSources whose behaviour FakeState sets:
 * sources that show up only after some listings, chosen result codes for register, enable and
 * select, and a log of calls. run_with hands run a factory that builds the fake, or returns null
 * to stand for an unreachable daemon, and counts the waits run makes before listing. The cases
 * cover usage, enabling and selecting, failed-selection texts, the listing limit, unregistering,
 * an unreachable service and the wording of texts.
 */
#include "registration.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace quendel {
namespace {

// A service whose sources appear after a number of listings and whose calls answer as told.
struct FakeState {
    // What list returns once visible; a successful enable and any disable change the enabled flags
    // here.
    std::vector<InputSource> sources;
    // list returns nothing for this many calls: with 3, calls one to three see no sources and the
    // fourth sees them.
    int listings_until_visible = 0;
    int register_code = 0;
    std::map<std::string, int> enable_codes;  // absent: 0
    // An id that is absent gives 0, as for enable_codes.
    std::map<std::string, int> select_codes;
    // In call order, as "register <path>", "enable <id>", "select <id>" or "disable <id>";
    // listings are counted, not logged.
    std::vector<std::string> calls;
    int listings = 0;
};

// Holds a reference, so the test reads calls and listings from the same state after run returns.
class FakeSources final : public InputSources {
  public:
    explicit FakeSources(FakeState& state) : s_(state) {}
    int register_app(const std::string& path) override {
        s_.calls.push_back("register " + path);
        return s_.register_code;
    }
    std::vector<InputSource> list() override {
        ++s_.listings;
        // With listings_until_visible at 0, sources show from the first call.
        if (s_.listings <= s_.listings_until_visible) return {};
        return s_.sources;
    }
    int enable(const std::string& id) override {
        s_.calls.push_back("enable " + id);
        // Only a zero code marks the source enabled, so after a failed enable later listings still
        // show it off.
        const int code = s_.enable_codes.contains(id) ? s_.enable_codes[id] : 0;
        if (code == 0) {
            // Sets the flag on every entry with that id and leaves the others as they were.
            for (auto& source : s_.sources) source.enabled |= source.id == id;
        }
        return code;
    }
    int select(const std::string& id) override {
        s_.calls.push_back("select " + id);
        return s_.select_codes.contains(id) ? s_.select_codes[id] : 0;
    }
    int disable(const std::string& id) override {
        s_.calls.push_back("disable " + id);
        // Clears the flag on matching entries only; the result is always 0.
        for (auto& source : s_.sources) source.enabled &= source.id != id;
        return 0;
    }

  private:
    FakeState& s_;
};

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// With reachable false the factory returns null, which run reports as a daemon that does not
// answer.
Outcome run_with(FakeState& state, std::vector<std::string> args, bool reachable = true) {
    std::ostringstream out, err;
    Waits waits;
    int waited = 0;
    waits.before_listing = [&] { ++waited; };
    const int status = run(
        args,
        [&]() -> std::unique_ptr<InputSources> {
            if (!reachable) return nullptr;
            return std::make_unique<FakeSources>(state);
        },
        waits, out, err);
    // Registration waits before every listing; the unregistering list needs no wait.
    if (!args.empty() && args.front() != "--unregister") {
        EXPECT_EQ(waited, state.listings);
    }
    return {status, out.str(), err.str()};
}

TEST(Quendel, WithoutAnArgumentItPrintsUsageAndTouchesNothing) {
    FakeState state;
    const Outcome o = run_with(state, {});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "用法: quendel <app-path>\n");
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(state.calls.empty());
}

TEST(Quendel, RegistersEnablesAndSelectsItsSources) {
    struct Case {
        const char* label;
        std::vector<InputSource> sources;
        int register_code;
        std::map<std::string, int> enable_codes;
        int status;
        const char* out;
        const char* err;
    };
    // In the first case other.pinyin does not contain tavo and is never touched. In the third, the
    // failed enable of tavo leaves one source handled out of two matched.
    const Case cases[] = {
        {"two new sources",
         {{"other.pinyin", false, true}, {"tavo", false, true}, {"tavo.en", false, false}},
         0,
         {},
         0,
         "  Enable tavo → 0\n  Select tavo → 0\n  Enable tavo.en → 0\n"
         "IBus 已处理 2 个 tavo 输入源（共匹配 2 个）\n",
         ""},
        {"already enabled: no Enable lines",
         {{"tavo", true, true}, {"tavo.en", true, true}},
         0,
         {},
         0,
         "  Select tavo → 0\n  Select tavo.en → 0\nIBus 已处理 2 个 tavo 输入源（共匹配 2 个）\n",
         ""},
        {"a failed enable leaves that source out",
         {{"tavo", false, true}, {"tavo.en", false, true}},
         0,
         {{"tavo", 5}},
         0,
         "  Enable tavo → 5\n  Enable tavo.en → 0\n  Select tavo.en → 0\n"
         "IBus 已处理 1 个 tavo 输入源（共匹配 2 个）\n",
         ""},
        {"registration failure is reported and not fatal",
         {{"tavo", true, true}, {"tavo.en", true, true}},
         2,
         {},
         0,
         "  Select tavo → 0\n  Select tavo.en → 0\nIBus 已处理 2 个 tavo 输入源（共匹配 2 个）\n",
         "注册 IBus 组件失败: 2（继续尝试 enable）\n"},
        {"matching is a case-sensitive substring",
         {{"Tavo", false, true}, {"com.x.TAVO", false, true}},
         0,
         {},
         1,
         "IBus 已处理 0 个 tavo 输入源（共匹配 0 个）\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeState state;
        state.sources = c.sources;
        state.register_code = c.register_code;
        state.enable_codes = c.enable_codes;
        // The second argument does not change any expected output.
        const Outcome o = run_with(state, {"/opt/tavo", "ignored"});
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
        // Registration is the first call in every case, even when its code is not 0.
        EXPECT_EQ(state.calls.front(), "register /opt/tavo");
    }
}

// The framework could not switch to the engine (it did not start): the exit status stays what it
// is, as the source was enabled, and standard error says what went wrong and what to do.
TEST(Quendel, AFailedSelectionIsExplained) {
    // Both frameworks' texts give the same failure message, each with its own restart command.
    for (const FrameworkTexts* texts : {&kIBusTexts, &kFcitx5Texts}) {
        FakeState state;
        state.sources = {{"tavo", false, true}};
        state.select_codes = {{"tavo", 1}};
        std::ostringstream out, err;
        // This overload of run also takes the framework's texts and the log file that the error
        // text names.
        const int status = run(
            {"/opt/tavo"}, [&] { return std::make_unique<FakeSources>(state); }, Waits{}, out, err,
            *texts, "/home/u/.local/state/tavo/debug.log");
        // Exit status 0 even though select returned 1.
        EXPECT_EQ(status, 0);
        EXPECT_NE(out.str().find("  Select tavo → 1\n"), std::string::npos) << out.str();
        const std::string e = err.str();
        EXPECT_NE(e.find("did not switch to tavo (1)"), std::string::npos) << e;
        EXPECT_NE(e.find("/home/u/.local/state/tavo/debug.log"), std::string::npos) << e;
        EXPECT_NE(e.find(texts == &kIBusTexts ? "ibus restart" : "fcitx5 -r"), std::string::npos)
            << e;
    }
    // A selection that worked says nothing on standard error.
    FakeState fine;
    fine.sources = {{"tavo", true, true}};
    EXPECT_EQ(run_with(fine, {"/opt/tavo"}).err, "");
}

TEST(Quendel, WaitsForTheSourcesAtMostSixListings) {
    FakeState late;
    late.sources = {{"tavo", true, true}, {"tavo.en", true, true}};
    late.listings_until_visible = 3;
    EXPECT_EQ(run_with(late, {"/opt/tavo"}).status, 0);
    // Three empty listings, then a fourth that shows both sources: listing stops there.
    EXPECT_EQ(late.listings, 4);

    // One source is not enough to stop early, but is used after the last listing.
    FakeState single;
    single.sources = {{"tavo", true, true}};
    const Outcome o = run_with(single, {"/opt/tavo"});
    EXPECT_EQ(single.listings, 6);
    EXPECT_EQ(o.out, "  Select tavo → 0\nIBus 已处理 1 个 tavo 输入源（共匹配 1 个）\n");

    FakeState never;
    never.sources = {{"tavo", true, true}};
    never.listings_until_visible = 100;
    const Outcome none = run_with(never, {"/opt/tavo"});
    // The sources never show: six listings, nothing handled, and status 1.
    EXPECT_EQ(never.listings, 6);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "IBus 已处理 0 个 tavo 输入源（共匹配 0 个）\n");
}

TEST(Quendel, UnregisterDisablesOnlyItsOwnSources) {
    FakeState state;
    state.sources = {{"tavo", true, true}, {"other", true, true}, {"tavo.en", false, true}};
    const Outcome o = run_with(state, {"--unregister"});
    EXPECT_EQ(o.status, 0);
    // other is not disabled, while tavo.en, already off, is still disabled again.
    EXPECT_EQ(state.calls, (std::vector<std::string>{"disable tavo", "disable tavo.en"}));
    EXPECT_EQ(o.out, "  Disable tavo → 0\n  Disable tavo.en → 0\n");
}

TEST(Quendel, AnUnreachableServiceIsAClearFailure) {
    FakeState state;
    const Outcome o = run_with(state, {"/opt/tavo"}, false);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "quendel: the IBus daemon does not answer\n");
}

// Users of this tool run Linux: none of its texts may name another system or its services.
TEST(Quendel, TextsNameNoOtherSystem) {
    // Case-sensitive substring checks; "Mac " keeps its trailing space.
    const char* foreign[] = {"macOS",           "Mac ",   "TIS",   "IMK",
                             "Apple",           "AppKit", "Cocoa", "NLEmbedding",
                             "Launch Services", "Windows"};
    // Every entry of kTexts is checked against every word.
    for (const char* text : kTexts) {
        for (const char* word : foreign) {
            EXPECT_EQ(std::string(text).find(word), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace quendel

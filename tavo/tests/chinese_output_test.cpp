#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/chinese_output.h"
#include "platform/fakes/fake_chinese_converter.h"
#include "platform/linux/opencc_converter.h"
#include "tests/test_support.h"

namespace tavo::fe {
namespace {

std::vector<std::string> texts(const std::vector<Candidate>& list) {
    std::vector<std::string> out;
    for (const Candidate& c : list) out.push_back(c.text);
    return out;
}

std::vector<Candidate> candidates(std::initializer_list<const char*> words) {
    std::vector<Candidate> out;
    for (const char* w : words) out.push_back({.text = w, .pinyin = "x"});
    return out;
}

// OpenCC's own data, as Debian installs it: phrases are converted as units, and each variant
// has its own words.
TEST(OpenCCConverter, KnownPhrasesConvertInEachVariant) {
    struct Case {
        ChineseVariant variant;
        const char* simplified;
        const char* expected;
    };
    const Case kCases[] = {
        {ChineseVariant::traditional, "头发", "頭髮"},
        {ChineseVariant::traditional, "后面", "後面"},
        {ChineseVariant::traditional, "皇后", "皇后"},
        {ChineseVariant::traditional, "干净", "乾淨"},
        {ChineseVariant::traditional, "干部", "幹部"},
        {ChineseVariant::traditional, "发展", "發展"},
        {ChineseVariant::traditional, "软件", "軟件"},
        {ChineseVariant::traditional, "你好，世界", "你好，世界"},
        {ChineseVariant::taiwan, "软件", "軟體"},
        {ChineseVariant::taiwan, "头发", "頭髮"},
        {ChineseVariant::taiwan, "后面", "後面"},
        {ChineseVariant::taiwan, "鼠标", "滑鼠"},
        {ChineseVariant::taiwan, "里面", "裡面"},
        {ChineseVariant::hongkong, "头发", "頭髮"},
        {ChineseVariant::hongkong, "里面", "裏面"},
        {ChineseVariant::hongkong, "软件", "軟件"},
        {ChineseVariant::simplified, "头发", "头发"},
    };
    std::vector<std::string> log;
    OpenCCConverter converter([&](const std::string& line) { log.push_back(line); });
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(storedName(c.variant)) + " " + c.simplified);
        EXPECT_EQ(converter.convert(c.simplified, c.variant), c.expected);
    }
    EXPECT_TRUE(log.empty());
}

TEST(OpenCCConverter, ACharacterWithSeveralFormsListsEachOnce) {
    struct Case {
        ChineseVariant variant;
        const char* character;
        std::vector<std::string> mustHold;
    };
    const Case kCases[] = {
        {ChineseVariant::traditional, "干", {"乾", "幹"}},
        {ChineseVariant::traditional, "发", {"發", "髮"}},
        {ChineseVariant::traditional, "后", {"後", "后"}},
        {ChineseVariant::taiwan, "发", {"發", "髮"}},
        {ChineseVariant::hongkong, "后", {"後", "后"}},
    };
    OpenCCConverter converter(nullptr);
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(storedName(c.variant)) + " " + c.character);
        std::vector<std::string> forms = converter.characterForms(c.character, c.variant);
        EXPECT_EQ(std::set<std::string>(forms.begin(), forms.end()).size(), forms.size());
        for (const std::string& form : c.mustHold) {
            EXPECT_NE(std::find(forms.begin(), forms.end(), form), forms.end()) << form;
        }
        // The usual form comes first, as a plain conversion gives it.
        ASSERT_FALSE(forms.empty());
        EXPECT_EQ(forms.front(), converter.convert(c.character, c.variant));
    }
    EXPECT_TRUE(converter.characterForms("好", ChineseVariant::traditional).empty());
    EXPECT_TRUE(converter.characterForms("发", ChineseVariant::simplified).empty());
}

TEST(OpenCCConverter, AMissingConfigurationIsLoggedOnceAndTheTextStaysSimplified) {
    test::TempFolder empty;
    std::vector<std::string> log;
    OpenCCConverter converter([&](const std::string& line) { log.push_back(line); }, empty.path());
    EXPECT_EQ(converter.convert("头发", ChineseVariant::taiwan), "头发");
    EXPECT_EQ(converter.convert("后面", ChineseVariant::taiwan), "后面");
    EXPECT_TRUE(converter.characterForms("发", ChineseVariant::taiwan).empty());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find((empty.path() / "s2twp.json").string()), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("output stays simplified"), std::string::npos) << log[0];
}

// The list converted to its end.
ShownList shownWhole(std::vector<Candidate> engine, ChineseConverter& converter,
                     ChineseVariant variant) {
    ShownList list(std::move(engine), &converter, variant);
    list.showUpTo(std::numeric_limits<std::size_t>::max());
    return list;
}

std::vector<std::string> engineTexts(const ShownList& list) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.shown().size(); ++i) {
        out.push_back(list.engineCandidate(i).text);
    }
    return out;
}

TEST(ChineseOutput, SingleCharactersOfferEachFormAndDuplicatesGoAfterConversion) {
    FakeChineseConverter converter;
    converter.characters = {{"头", "頭"}, {"发", "發"}, {"后", "後"}, {"面", "面"}};
    converter.texts = {{"头发", "頭髮"}, {"头髮", "頭髮"}};
    converter.forms = {{"发", {"發", "髮"}}, {"后", {"後", "后"}}};
    // 头发 and 头髮 (a word a user taught) both read 頭髮: it is shown once, for the first.
    const std::vector<Candidate> engine = candidates({"头发", "头髮", "发", "后面", "后", "面"});
    ShownList shown = shownWhole(engine, converter, ChineseVariant::traditional);
    EXPECT_EQ(texts(shown.shown()),
              (std::vector<std::string>{"頭髮", "發", "髮", "後面", "後", "后", "面"}));
    EXPECT_EQ(engineTexts(shown),
              (std::vector<std::string>{"头发", "发", "发", "后面", "后", "后", "面"}));
    EXPECT_EQ(shown.engineList(), engine);
    // Readings and marks stay those of the engine's candidate.
    for (const Candidate& c : shown.shown()) EXPECT_EQ(c.pinyin, "x");
    // Every text that is not a many-form character goes through the converter in one call.
    EXPECT_EQ(converter.convertCalls, 1);

    converter.convertCalls = 0;
    ShownList plain = shownWhole(engine, converter, ChineseVariant::simplified);
    EXPECT_EQ(plain.shown(), engine);
    EXPECT_EQ(engineTexts(plain), texts(engine));
    EXPECT_EQ(converter.convertCalls, 0);
}

// A page shows what it needs and no more; what comes later is converted when a page reaches it,
// and still never repeats a text shown before.
TEST(ChineseOutput, TheListIsConvertedAsFarAsItIsShown) {
    FakeChineseConverter converter;
    converter.characters = {{"头", "頭"}, {"发", "發"}, {"后", "後"}, {"现", "現"}};
    converter.texts = {{"头发", "頭髮"}, {"头髮", "頭髮"}};
    converter.forms = {{"发", {"發", "髮"}}};
    ShownList list(candidates({"头发", "后面", "头髮", "发", "发现", "后天"}), &converter,
                   ChineseVariant::traditional);
    EXPECT_TRUE(list.shown().empty());
    EXPECT_TRUE(converter.asked.empty());

    list.showUpTo(2);
    EXPECT_EQ(texts(list.shown()), (std::vector<std::string>{"頭髮", "後面"}));
    EXPECT_EQ(converter.asked, std::vector<std::string>{"头发\n后面"});

    // 头髮 repeats 頭髮, so one more shown candidate takes two engine candidates; 发 gives two.
    list.showUpTo(3);
    EXPECT_EQ(texts(list.shown()), (std::vector<std::string>{"頭髮", "後面", "發", "髮"}));
    EXPECT_EQ(engineTexts(list), (std::vector<std::string>{"头发", "后面", "发", "发"}));
    EXPECT_EQ(converter.asked, (std::vector<std::string>{"头发\n后面", "头髮"}));

    list.showUpTo(100);
    EXPECT_EQ(texts(list.shown()),
              (std::vector<std::string>{"頭髮", "後面", "發", "髮", "發現", "後天"}));
    EXPECT_EQ(converter.asked.back(), "发现\n后天");
    // Nothing left: asking again converts nothing.
    list.showUpTo(200);
    EXPECT_EQ(converter.asked.size(), 3u);
}

TEST(ChineseOutput, AConverterThatChangesTheLineCountIsAskedTextByText) {
    FakeChineseConverter converter;
    converter.characters = {{"头", "頭"}, {"发", "發"}};
    // A converter that loses a line feed must not shift texts onto other candidates.
    converter.texts = {{"头发\n发现", "頭髮發現"}, {"发现", "發現"}, {"头发", "頭髮"}};
    ShownList shown =
        shownWhole(candidates({"头发", "发现"}), converter, ChineseVariant::traditional);
    EXPECT_EQ(texts(shown.shown()), (std::vector<std::string>{"頭髮", "發現"}));
}

}  // namespace
}  // namespace tavo::fe

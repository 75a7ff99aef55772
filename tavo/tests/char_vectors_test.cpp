#include "platform/linux/char_vectors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "core/engine_manager.h"
#include "tavocore.h"
#include "tests/test_support.h"

namespace tavo::fe {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

double cosine(const std::vector<double>& a, const std::vector<double>& b) {
    double dot = 0;
    for (std::size_t i = 0; i < a.size(); ++i) dot += a[i] * b[i];
    return dot;
}

const char kDictionary[] =
    "医生\tyi sheng\t900\t1\n"
    "医院\tyi yuan\t800\t1\n"
    "汽车\tqi che\t700\t1\n"
    "火车\thuo che\t600\t1\n"
    "生日\tsheng ri\t500\t1\n"
    "abc\tabc\t9\t1\n"
    "医\tyi\t100\t1\n";

TEST(CharVectors, LearningIsDeterministicAndSharedCharactersPullTextsTogether) {
    std::istringstream first(kDictionary);
    std::istringstream second(kDictionary);
    CharVectors a = learnCharVectors(first, 32);
    CharVectors b = learnCharVectors(second, 32);
    ASSERT_EQ(a.entries.size(), 7u);  // 医生院汽车火日: the Han characters only
    for (const auto& [c, entry] : a.entries) {
        EXPECT_EQ(entry.vector, b.entries.at(c).vector);
        EXPECT_EQ(entry.weight, b.entries.at(c).weight);
    }
    CharVectorEmbedding embedding(std::move(a));
    auto doctor = embedding.vectorFor("医生");
    ASSERT_TRUE(doctor);
    EXPECT_EQ(doctor->size(), 32u);
    EXPECT_NEAR(cosine(*doctor, *doctor), 1.0, 1e-9);
    EXPECT_GT(cosine(*doctor, *embedding.vectorFor("医院")),
              cosine(*doctor, *embedding.vectorFor("火车")));
    EXPECT_EQ(embedding.vectorFor("abc"), std::nullopt);
    EXPECT_EQ(embedding.vectorFor("\xff医"), std::nullopt);
    EXPECT_EQ(embedding.vectorFor(""), std::nullopt);
    // Unknown characters are skipped, not fatal.
    EXPECT_EQ(embedding.vectorFor("医生x"), doctor);
}

TEST(CharVectors, TheFileReadsBackExactlyAndADamagedOneIsRefused) {
    std::istringstream dictionary(kDictionary);
    CharVectors learned = learnCharVectors(dictionary, 16);
    TempFolder folder;
    fs::path file = folder.path() / "v.bin";
    ASSERT_TRUE(writeCharVectors(learned, file));
    auto read = CharVectorEmbedding::load(file);
    ASSERT_NE(read, nullptr);
    const CharVectorEmbedding inMemory(learned);
    for (const char* text : {"医", "生", "院", "汽", "车", "火", "日", "医生", "火车日", "x"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read->vectorFor(text), inMemory.vectorFor(text));
        if (std::string_view(text) != "x") {
            EXPECT_EQ(read->vectorFor(text)->size(), 16u);
        }
    }

    std::string bytes = test::readFile(file);
    // A value that is not a number makes its character unknown, and only that one: 医 is the
    // first record, after the 16-byte header, its code point and its weight.
    {
        std::string damaged = bytes;
        const std::uint32_t nan = 0x7FC00000;
        std::memcpy(damaged.data() + 16 + 4 + 4 + 4 * 3, &nan, 4);
        test::writeFile(file, damaged);
        auto partly = CharVectorEmbedding::load(file);
        ASSERT_NE(partly, nullptr);
        EXPECT_EQ(partly->vectorFor("医"), std::nullopt);
        EXPECT_EQ(partly->vectorFor("医生"), inMemory.vectorFor("生"));
    }
    for (std::size_t cut : {std::size_t{3}, std::size_t{20}, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        test::writeFile(file, bytes.substr(0, cut));
        EXPECT_EQ(CharVectorEmbedding::load(file), nullptr);
    }
    test::writeFile(file, bytes + "x");
    EXPECT_EQ(CharVectorEmbedding::load(file), nullptr);
    EXPECT_EQ(CharVectorEmbedding::load(folder.path() / "missing.bin"), nullptr);
}

TEST(CharVectorEmbedding, TheShippedVectorsOrderEverydayPairsAndFeedTheCallback) {
    auto embedding = CharVectorEmbedding::load(TAVO_TEST_CHAR_VECTORS);
    ASSERT_NE(embedding, nullptr);
    struct Row {
        const char* anchor;
        const char* closer;
        const char* farther;
    };
    // A few rows of the relatedness table in tools/, measured in full by tavo-embedding-eval.
    const Row rows[] = {{"医生", "医院", "汽车"},
                        {"医生", "护士", "汽车"},
                        {"学生", "老师", "香蕉"},
                        {"足球", "篮球", "银行"},
                        {"下雨", "雨伞", "电视"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.anchor) + " " + row.closer + " " + row.farther);
        auto a = embedding->vectorFor(row.anchor);
        ASSERT_TRUE(a);
        EXPECT_GT(cosine(*a, *embedding->vectorFor(row.closer)),
                  cosine(*a, *embedding->vectorFor(row.farther)));
    }
    setProcessEmbeddingProvider(embedding.get());
    char* first = tavoEmbeddingCallback("今天天气很好");
    char* second = tavoEmbeddingCallback("今天天气很好");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, second);
    EXPECT_EQ(first[0], '[');
    free(first);
    free(second);
    setProcessEmbeddingProvider(nullptr);
}

// The candidate texts of `input`, in order.
std::vector<std::string> texts(TavoEngine* engine, const char* input) {
    char* json = tavo_engine_process(engine, input);
    std::vector<std::string> out;
    for (const auto& c : nlohmann::json::parse(json ? json : "[]")) out.push_back(c["text"]);
    tavo_string_free(json);
    return out;
}

// The embedding bonus the engine gives each candidate of `input`.
std::map<std::string, std::uint64_t> bonuses(TavoEngine* engine, const char* input) {
    char* json = tavo_engine_extract_features(engine, input);
    std::map<std::string, std::uint64_t> out;
    for (const auto& c : nlohmann::json::parse(json ? json : "[]")) {
        out[c["text"]] = c["features"]["embedding_bonus"];
    }
    tavo_string_free(json);
    return out;
}

// After 医生 is committed, the worker scores the candidates that were on screen by their
// similarity to it, and the next list of the same letters differs from that of the same engine
// without the worker exactly where the bonus says: a candidate moves ahead of another only when
// it has the larger bonus.
TEST(CharVectorEmbedding, TheBonusReordersTheCandidatesAfterACommit) {
    auto embedding = CharVectorEmbedding::load(TAVO_TEST_CHAR_VECTORS);
    ASSERT_NE(embedding, nullptr);
    test::TempFolder folder;
    const fs::path seed = fs::path(TAVO_TEST_SHARE_DIR) / "tavo.db";
    fs::copy_file(seed, folder.path() / "with.db");
    fs::copy_file(seed, folder.path() / "without.db");
    TavoEngine* with = tavo_engine_new_with_db((folder.path() / "with.db").c_str());
    TavoEngine* without = tavo_engine_new_with_db((folder.path() / "without.db").c_str());
    ASSERT_NE(with, nullptr);
    ASSERT_NE(without, nullptr);
    setProcessEmbeddingProvider(embedding.get());
    tavo_engine_register_embedding(with, tavoEmbeddingCallback);

    int reordered = 0;
    for (const char* input : {"yiyuan", "yishi", "shoushu"}) {
        SCOPED_TRACE(input);
        for (TavoEngine* engine : {with, without}) {
            texts(engine, input);  // on screen when the commit comes
            tavo_engine_commit_with_pinyin(engine, "医生", "yi sheng", "yisheng", 1);
        }
        // The worker runs on its own thread; its scores arrive within moments.
        std::map<std::string, std::uint64_t> bonus;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (bonus.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (const auto& [text, b] : bonuses(with, input)) {
                if (b > 0) bonus[text] = b;
            }
        }
        ASSERT_FALSE(bonus.empty());
        const std::vector<std::string> a = texts(with, input);
        const std::vector<std::string> b = texts(without, input);
        ASSERT_EQ(std::set<std::string>(a.begin(), a.end()),
                  std::set<std::string>(b.begin(), b.end()));
        std::map<std::string, std::size_t> before;
        for (std::size_t i = 0; i < b.size(); ++i) before[b[i]] = i;
        reordered += a != b;
        for (std::size_t i = 0; i < a.size(); ++i) {
            for (std::size_t j = i + 1; j < a.size(); ++j) {
                if (before[a[i]] < before[a[j]]) continue;
                EXPECT_GT(bonus[a[i]], bonus[a[j]]) << a[i] << " moved ahead of " << a[j];
            }
        }
    }
    // At least one list changed, and the reading closest to a doctor stays in front.
    EXPECT_GT(reordered, 0);
    EXPECT_EQ(texts(with, "yiyuan").front(), "医院");
    tavo_engine_free(with);
    tavo_engine_free(without);
    setProcessEmbeddingProvider(nullptr);
}

}  // namespace
}  // namespace tavo::fe

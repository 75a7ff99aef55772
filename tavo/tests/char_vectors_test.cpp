#include "linux/char_vectors.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine_manager.h"
#include "test_support.h"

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
    auto read = readCharVectors(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->dimensions, 16u);
    ASSERT_EQ(read->entries.size(), learned.entries.size());
    for (const auto& [c, entry] : learned.entries)
        EXPECT_EQ(read->entries.at(c).vector, entry.vector);

    std::string bytes = test::readFile(file);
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

}  // namespace
}  // namespace tavo::fe

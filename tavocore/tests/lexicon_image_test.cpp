/*
 * Checks that a lexicon written with LexiconImage::write and read back with LexiconImage::read
 * answers every query as the original does and takes later edits the same way. It also checks that
 * read refuses damaged, foreign or mismatched images, each with a fixed reason string. The store
 * tests use a real database file: opening an engine builds the lexicon from the word rows and
 * saves an image, a later open reads that image, and any write to the word table deletes it. The
 * tests poke at a header holding an XXH3 checksum of the body, and at a body that opens with eight
 * four-byte sizes.
 */
#include "lexicon/lexicon_image.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/persistence.h"
#include "storage_test_support.h"

namespace tavo::core {
namespace {

using test_support::exec;
using test_support::open_engine;
using test_support::open_store;
using test_support::raw_open;
using test_support::scalar;
using test_support::TempDir;

// The stamp every read must match; the refusal cases change either of its two fields to get "built
// from other rows".
constexpr ImageStamp kStamp{7, false};
// Offset of the 8-byte little-endian checksum in the header, and of the body it covers, which runs
// to the end of the image.
constexpr std::size_t kChecksumAt = 24;
constexpr std::size_t kBodyAt = 40;

// Two readings of one text, a text first entered at freq 0, single characters, a removed word,
// readings that share syllables, a syllable too long to be held inline and a text too long for
// the short form of its stored size.
Dict sample() {
    Dict d;
    d.insert("zhang da", "长大", 800, true);
    d.insert("chang da", "长大", 300, false);
    d.insert("zhang", "长", 900, true);
    d.insert("chang", "长", 700, false);
    d.insert("chang cheng", "长城", 900, true);
    d.insert("chang cheng", "长程", 900, true);
    d.insert("ni hao", "你好", 0, true);
    d.insert("ni hao", "拟好", 20, true);
    d.insert("ni", "你", 950, true);
    d.insert("men", "们", 600, true);
    d.remove_by_text("们");
    d.insert("zhuangzhuangzhuangzhuang ni", "壮你", 5, true);
    // Shares the reading "ni" with 你, so query({"ni"}) lists both texts; its first bytes, 你 and
    // eight x, are later checked as a lead.
    d.insert("ni", "你" + std::string(70000, 'x'), 1, false);
    return d;
}

// Everything a query can see of a lexicon, as text.
std::string observed(const Dict& d) {
    std::ostringstream out;
    // Writes every field of each candidate in list order, so a change in ranking, frequency or
    // primary flag changes the text; the newline ends each list, so an empty result still shows.
    const auto put = [&](const std::vector<Candidate>& list) {
        for (const Candidate& c : list)
            out << c.text << '/' << c.pinyin << '/' << c.freq << '/' << c.is_primary << ' ';
        out << '\n';
    };
    // Exact-syllable queries; "men" covers the removed word and the long syllable checks the one
    // held out of line.
    for (const std::vector<std::string_view>& s :
         std::vector<std::vector<std::string_view>>{{"zhang", "da"},
                                                    {"chang", "da"},
                                                    {"chang", "cheng"},
                                                    {"ni", "hao"},
                                                    {"ni"},
                                                    {"men"},
                                                    {"zhuangzhuangzhuangzhuang", "ni"}}) {
        put(d.query(s));
    }
    // Abbreviation and single-character lookups are compared as well, not only full readings.
    put(d.query_jianpin("cc"));
    put(d.query_jianpin("n"));
    put(d.query_single_chars("chang"));
    put(d.query_single_chars("zh"));
    put(d.query_single_char_by_initial("c"));
    // 无 was never inserted, so its line shows the defaults "-" and 99999; 们 shows what removal
    // left of it.
    for (const char* text : {"长大", "长", "你好", "拟好", "们", "无"}) {
        out << text << ':' << d.find_pinyin(text).value_or("-") << ':'
            << d.long_word_freq(text).value_or(99999) << '\n';
    }
    return out.str();
}

// Recomputes the XXH3 sum over the body and stores it at kChecksumAt, so a deliberately altered
// image passes the checksum and reaches the later checks. It takes the image by value and returns
// the changed copy.
std::string resealed(std::string image) {
    const std::string_view body = std::string_view(image).substr(kBodyAt);
    const std::uint64_t sum = XXH3_64bits(body.data(), body.size());
    // Byte i holds bits 8i to 8i+7 of the sum, lowest byte first.
    for (int i = 0; i < 8; ++i) image[kChecksumAt + i] = static_cast<char>((sum >> (8 * i)) & 0xff);
    return image;
}

TEST(LexiconImage, ReadsBackWhatEveryQuerySeesAndTakesNewWords) {
    const Dict original = sample();
    std::string refusal;
    // Write, then read with the same stamp; on failure the assertion prints the refusal reason.
    auto copy = LexiconImage::read(LexiconImage::write(original, kStamp), kStamp, refusal);
    ASSERT_TRUE(copy.has_value()) << refusal;
    EXPECT_EQ(observed(*copy), observed(original));
    // The syllable too long to be held inline must still find its single word.
    ASSERT_EQ(copy->query({"zhuangzhuangzhuangzhuang", "ni"}).size(), 1u);
    // may_lead is asked for the start of each stored text, including the first bytes of the 70
    // 000-byte one.
    for (const char* lead : {"长", "你", "拟", "壮", "你xxxxxxxx"})
        EXPECT_TRUE(copy->may_lead(lead));

    // Words entered afterwards land as they would in the original. A copy taken of the read
    // lexicon is its own: it sees none of these changes, makes its own, and outlives it.
    std::optional<Dict> copy_of_read(*copy);
    // The edits are a new text on a shared reading, a raised frequency for an existing pair, and
    // the removal of a single character.
    const auto change = [](Dict& d) {
        d.insert("chang cheng", "常成", 900, true);
        d.insert("zhang da", "长大", 850, false);
        d.remove_by_text("长");
    };
    Dict grown = original;
    change(*copy);
    change(grown);
    EXPECT_EQ(observed(*copy), observed(grown));
    EXPECT_EQ(observed(*copy_of_read), observed(original));

    // Destroying the read lexicon first shows that copy_of_read still answers and takes edits on
    // its own.
    copy.reset();
    // copy_of_read now gets the edits grown already has; then both drop 长城, so the two must agree.
    change(*copy_of_read);
    copy_of_read->remove_by_text("长城");
    grown.remove_by_text("长城");
    EXPECT_EQ(observed(*copy_of_read), observed(grown));
}

TEST(LexiconImage, RefusesImagesItCannotTrust) {
    const std::string image = LexiconImage::write(sample(), kStamp);
    std::string flipped = image;
    // Flipping one bit mid-image keeps its size but breaks the checksum.
    flipped[image.size() / 2] ^= 0x20;
    std::string other_format = image;
    // Byte 8 lies in the header ahead of the checksum; changing it makes read report another
    // version.
    other_format[8] = '\x7f';
    std::string far_offset = image;
    // The first string reference, in the root node after the eight sizes and the strings.
    std::size_t strings = 0;
    // Assembles the body's first four-byte size from little-endian bytes, highest first; the
    // comment above takes it as the byte length of the strings.
    for (int i = 3; i >= 0; --i)
        strings = strings << 8 | static_cast<unsigned char>(image[kBodyAt + i]);
    // Byte 3 of a little-endian reference is its top byte, so 0x7f moves the offset far past the
    // strings.
    far_offset[kBodyAt + 32 + strings + 3] = '\x7f';
    // The size of the second node's key, which no longer matches the size stored before its bytes.
    std::string other_size = image;
    // Once resealed, this one-byte change passes the checksum, so only the check of stored sizes
    // against keys can catch it.
    ++other_size[kBodyAt + 32 + strings + 16 + 4];
    struct Case {
        const char* name;
        std::string bytes;
        ImageStamp stamp;
        const char* refusal;
    };
    // Each case pins the exact refusal text; altered images that must get past the checksum are
    // resealed first, and even a resealed image with a byte appended is still refused as a
    // checksum failure.
    const std::vector<Case> cases = {
        {"empty", "", kStamp, "not a lexicon image"},
        {"foreign", "SQLite format 3" + std::string(64, '\0'), kStamp, "not a lexicon image"},
        {"other format", other_format, kStamp, "written by another version"},
        {"other row count", image, {8, false}, "built from other rows"},
        {"other scrambling", image, {7, true}, "built from other rows"},
        {"truncated", image.substr(0, image.size() - 1), kStamp, "damaged (checksum)"},
        {"flipped byte", flipped, kStamp, "damaged (checksum)"},
        {"offset past the strings, resealed", resealed(far_offset), kStamp,
         "damaged (inconsistent contents)"},
        {"a text's size unlike its stored one, resealed", resealed(other_size), kStamp,
         "damaged (inconsistent contents)"},
        {"extra bytes, resealed", resealed(image + "x"), kStamp, "damaged (checksum)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refusal;
        // A refused read yields no lexicon and puts the reason in refusal.
        EXPECT_FALSE(LexiconImage::read(c.bytes, c.stamp, refusal).has_value());
        EXPECT_EQ(refusal, c.refusal);
    }
}

class LexiconImageStoreTest : public ::testing::Test {
  protected:
    // True when lexicon_image holds exactly one row.
    bool has_image() { return scalar(conn, "SELECT COUNT(*) FROM lexicon_image") == 1; }

    TempDir dir;
    std::string db = dir.file("tavo.db");
    // Members initialize in declaration order: dir before the path built from it, and the Storage
    // before the raw connection used for SQL behind its back.
    Storage store = open_store(db);
    sqlite::Connection conn = raw_open(db);
};

TEST_F(LexiconImageStoreTest, AnyChangeToTheRowsDropsTheImage) {
    exec(conn,
         "INSERT INTO tavodict_words (simplified, pinyin, freq) VALUES ('北京', 'bei jing', 900);");
    for (const char* change :
         {"INSERT INTO tavodict_words (simplified, pinyin, freq) VALUES ('背景', 'bei jing', 700);",
          "UPDATE tavodict_words SET freq = 10 WHERE simplified = '背景';",
          "DELETE FROM tavodict_words WHERE simplified = '背景';"}) {
        SCOPED_TRACE(change);
        // Each change starts from a freshly written image, so each statement is checked on its
        // own.
        ASSERT_TRUE(store.write_lexicon_image("image").ok());
        ASSERT_TRUE(has_image());
        exec(conn, change);
        // The insert, the update and the delete, run on the raw connection, each remove the image.
        EXPECT_FALSE(has_image());
    }
}

TEST_F(LexiconImageStoreTest, OpensUseTheImageAndReplaceOneThatCannotBeTrusted) {
    exec(conn,
         "INSERT INTO tavodict_words (simplified, pinyin, freq) VALUES ('北京', 'bei jing', 900),"
         "('背景', 'bei jing', 700), ('北', 'bei', 800);");
    std::string fresh;
    {
        Engine first = open_engine(db);
        // The first open builds the lexicon from the three rows and stores an image, which
        // has_image confirms after the engine is gone.
        fresh = observed(first.dict);
    }
    ASSERT_TRUE(has_image());
    {
        Engine second = open_engine(db);
        EXPECT_EQ(observed(second.dict), fresh);
    }

    // Replaces the image bytes with a short blob that read refuses as not a lexicon image.
    exec(conn, "UPDATE lexicon_image SET data = CAST('garbage' AS BLOB);");
    // The refusal is reported on stderr, captured around the third open only.
    testing::internal::CaptureStderr();
    Engine third = open_engine(db);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("[lexicon] stored image not used (not a lexicon image)"), std::string::npos)
        << said;
    EXPECT_EQ(observed(third.dict), fresh);
    // The third open rebuilds from the rows and writes a new image in place of the garbage; more
    // than 100 bytes shows it is no longer the 7-byte blob.
    EXPECT_GT(scalar(conn, "SELECT length(data) FROM lexicon_image"), 100);
}

// A lexicon many times the size of what the reader buffers comes back whole from the database,
// with words whose records straddle the pieces it is read in.
TEST_F(LexiconImageStoreTest, ALargeImageIsReadBackInPieces) {
    const char* const kSyllables[] = {"ba",    "chuang", "di", "fen",  "guo",    "hua",
                                      "jiang", "kuo",    "lü", "ming", "shuang", "zhong"};
    // Kept in insertion order, so seen can look each word up again.
    std::vector<std::pair<std::string, std::string>> words;  // reading, text
    std::string insert = "BEGIN;";
    // 20 000 rows: each text has two characters, each reading is one of 144 syllable pairs, and
    // each freq runs from 1 to 997.
    for (std::uint32_t n = 0; n < 20000; ++n) {
        std::string text;
        // Code points from 0x4E00 to 0x4E00 + 4999; for n = 0 they are 0x4E00 and 0x4E03.
        for (std::uint32_t code : {0x4E00 + n % 5000, 0x4E00 + (n * 7 + 3) % 5000}) {
            // Every such code point lies between 0x800 and 0xFFFF, so it takes the three-byte
            // UTF-8 form: 1110xxxx, then two 10xxxxxx bytes.
            text += static_cast<char>(0xE0 | (code >> 12));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
        const std::string reading =
            std::string(kSyllables[n % 12]) + " " + kSyllables[(n / 12) % 12];
        insert += "INSERT INTO tavodict_words (simplified, pinyin, freq) VALUES ('" + text +
                  "', '" + reading + "', " + std::to_string(n % 997 + 1) + ");";
        words.emplace_back(reading, text);
    }
    // All 20 000 inserts run in one transaction.
    exec(conn, (insert + "COMMIT;").c_str());
    // Records each inserted word's frequency (0 when missing) and the reading found for its text,
    // then every query over the 144 syllable pairs.
    const auto seen = [&](const Engine& engine) {
        std::ostringstream out;
        for (const auto& [reading, text] : words) {
            out << engine.dict.find_freq(reading, text).value_or(0) << ' '
                << engine.dict.find_pinyin(text).value_or("-") << '\n';
        }
        for (const char* a : kSyllables) {
            for (const char* b : kSyllables) {
                for (const Candidate& c : engine.dict.query({a, b})) out << c.text << c.freq;
                out << '\n';
            }
        }
        return out.str();
    };
    std::string built;
    {
        Engine first = open_engine(db);
        built = seen(first);
    }
    ASSERT_TRUE(has_image());
    // The stored image exceeds 8 × 64 KiB = 524 288 bytes.
    ASSERT_GT(scalar(conn, "SELECT length(data) FROM lexicon_image"), 8 * 64 * 1024);
    testing::internal::CaptureStderr();
    Engine second = open_engine(db);
    // A refusal would be printed on stderr, so empty output means the stored image was read.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the image was refused";
    EXPECT_EQ(seen(second), built);
}

}  // namespace
}  // namespace tavo::core

// The readers of other input methods' word lists, and tavo-cli --import and --export over a real
// database.
#include "dict_readers.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavocore.h"

namespace tavo::dictimport {
namespace {

namespace fs = std::filesystem;

// ---- A cell dictionary writer, from the format's description ----

void putU16(std::string& out, std::uint32_t v) {
    // Writes the low 16 bits of v, low byte first; higher bits are dropped, so every value written
    // this way has to stay below 65536.
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// UTF-16LE of an ASCII or BMP UTF-8 text.
std::string utf16le(const std::string& utf8) {
    std::string out;
    // The lead byte sets the sequence length: below 0x80 one byte, below 0xE0 two, otherwise
    // three. For "你", E4 BD A0 gives (0x4 << 12) | (0x3D << 6) | 0x20 = 0x4F60, written as the
    // bytes 60 4F.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        char32_t c;
        if (b < 0x80) {
            c = b;
            i += 1;
        } else if (b < 0xE0) {
            c = ((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            i += 2;
        } else {
            c = ((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            i += 3;
        }
        putU16(out, c);
    }
    return out;
}

// A run of words that share one reading, written as one group of the file.
struct ScelGroup {
    std::vector<std::uint16_t> syllables;                      // indices into the table
    std::vector<std::pair<std::string, std::uint16_t>> words;  // text, frequency
};

// Signature, zero-filled descriptive header (its word count at 0x124), the syllable table at
// 0x1540, the word groups from 0x2628.
// Files hold the whole table of 413 syllables, ending with "zuo" and filling the space up to
// the words exactly; other readers walk the table until "zuo" and rely on both. The syllables a
// test names come first, filler syllables make up the rest.
std::vector<std::string> fullTable(std::vector<std::string> syllables) {
    // Each table entry takes 4 bytes plus two per letter, and the entries fill the space from
    // 0x1544, after the entry count and a zero field, up to 0x2628.
    constexpr std::size_t kEntries = 413;
    constexpr std::size_t kBytes = 0x2628 - 0x1544;
    std::size_t used = 4 + 2 * 3;  // "zuo"
    for (const std::string& syllable : syllables) used += 4 + 2 * syllable.size();
    const std::size_t fillers = kEntries - syllables.size() - 1;
    // Letters left for the fillers once their 4-byte entry heads are paid for. With the six test
    // syllables: used = 10 + 56 = 66, fillers = 406, letters = (4324 - 66 - 1624) / 2 = 1317.
    // Every term is even, so the division loses nothing.
    const std::size_t letters = (kBytes - used - 4 * fillers) / 2;
    for (std::size_t i = 0; i < fillers; ++i) {
        // Spreads the letters evenly: 1317 = 406 × 3 + 99, so the first 99 fillers are "aaaa" and
        // the other 307 are "aaa", which ends the table exactly at 0x2628.
        syllables.emplace_back(letters / fillers + (i < letters % fillers ? 1 : 0), 'a');
    }
    syllables.emplace_back("zuo");
    return syllables;
}

std::string writeScel(const std::vector<std::string>& named, const std::vector<ScelGroup>& groups) {
    const std::vector<std::string> syllables = fullTable(named);
    // The twelve signature bytes; the rest of the header up to the syllable table is zero.
    std::string out = {'\x40', '\x15', '\0',   '\0', '\x44', '\x43',
                       '\x53', '\x01', '\x01', '\0', '\0',   '\0'};
    out.resize(0x1540, '\0');
    std::size_t total = 0;
    for (const ScelGroup& g : groups) total += g.words.size();
    // Only the low two bytes of the word count are set.
    out[0x124] = static_cast<char>(total & 0xFF);
    out[0x125] = static_cast<char>((total >> 8) & 0xFF);
    // The table's entry count, then a zero field; entries then start at 0x1544, as fullTable
    // assumes.
    putU16(out, static_cast<std::uint32_t>(syllables.size()));
    putU16(out, 0);
    for (std::size_t i = 0; i < syllables.size(); ++i) {
        // Each entry is its index, the byte length of its UTF-16LE text, then the text.
        putU16(out, static_cast<std::uint32_t>(i));
        const std::string text = utf16le(syllables[i]);
        putU16(out, static_cast<std::uint32_t>(text.size()));
        out += text;
    }
    // Fails the test if fullTable's arithmetic left the table short of, or past, the first group.
    EXPECT_EQ(out.size(), 0x2628u);
    for (const ScelGroup& g : groups) {
        // Group header: the number of words, the reading's byte length (two bytes per syllable
        // index), then the indices themselves.
        putU16(out, static_cast<std::uint32_t>(g.words.size()));
        putU16(out, static_cast<std::uint32_t>(g.syllables.size() * 2));
        for (std::uint16_t s : g.syllables) putU16(out, s);
        // Each word: its UTF-16LE byte length, the text, a field of 10, the frequency and eight
        // zero bytes.
        for (const auto& [text, freq] : g.words) {
            const std::string word = utf16le(text);
            putU16(out, static_cast<std::uint32_t>(word.size()));
            out += word;
            putU16(out, 10);
            putU16(out, freq);
            out.append(8, '\0');
        }
    }
    return out;
}

// Indices 0 to 5 into the table, which sampleGroups uses in pairs.
const std::vector<std::string> kSyllables = {"ni", "hao", "shi", "jie", "tou", "fa"};
std::vector<ScelGroup> sampleGroups() {
    return {
        {{0, 1}, {{"你好", 300}}},
        {{2, 3}, {{"世界", 120}, {"视界", 7}}},
        {{4, 5}, {{"头发", 0}}},
    };
}

TEST(ScelReader, ReadsEveryWordWithItsReadingAndCount) {
    ReadResult r = readScel(writeScel(kSyllables, sampleGroups()));
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.encoding, "scel");
    // A stored frequency of 0 comes back as a count of 1; each reading is its table syllables
    // joined by spaces.
    EXPECT_EQ(r.words, (std::vector<ImportedWord>{{"你好", "ni hao", 300},
                                                  {"世界", "shi jie", 120},
                                                  {"视界", "shi jie", 7},
                                                  {"头发", "tou fa", 1}}));
    EXPECT_EQ(r.skippedCount(), 0u);
}

TEST(ScelReader, HostileFilesGiveAReasonAndNoWords) {
    const std::string good = writeScel(kSyllables, sampleGroups());
    // A copy of the good file with bytes overwritten from offset at onwards.
    auto patched = [&](std::size_t at, std::initializer_list<unsigned char> bytes) {
        std::string s = good;
        for (unsigned char b : bytes) s[at++] = static_cast<char>(b);
        return s;
    };
    // The first group starts at 0x2628: its homophone count, then its reading's byte length.
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // Offsets follow writeScel: 0x1540 is the table count, 0x1546 the first entry's length, and
    // the first word's length sits at 0x2630 after the group's 4-byte header and two syllable
    // indices. The last word's record is 18 bytes, so cutting 14 leaves only its length and first
    // character.
    const Case kCases[] = {
        {"empty", "", "signature"},
        {"signature only", good.substr(0, 12), "truncated"},
        {"header cut in the syllable table", good.substr(0, 0x1550), "truncated"},
        {"cut inside the last word", good.substr(0, good.size() - 14), "truncated"},
        {"cut after a group header", good.substr(0, 0x2628 + 2), "truncated"},
        {"the syllable table claims 65535 entries", patched(0x1540, {0xFF, 0xFF}), "syllable"},
        {"a syllable's length past the table", patched(0x1546, {0xFF, 0xFF}), "syllable"},
        {"a group of no words", patched(0x2628, {0, 0}), "inconsistent"},
        {"a reading of an odd byte length", patched(0x262A, {3, 0}), "inconsistent"},
        {"a homophone count past the end", patched(0x2628, {0xFF, 0xFF}), "truncated"},
        {"a word length past the end", patched(0x2630, {0xFE, 0xFF}), "truncated"},
        // The header's word count is never trusted for sizes: a billion claimed words read as
        // the four there are.
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ReadResult r = readScel(c.bytes);
        // Every hostile file yields an error naming the reason and no words, not even those read
        // before the fault.
        ASSERT_TRUE(r.error);
        EXPECT_NE(r.error->find(c.reason), std::string::npos) << *r.error;
        EXPECT_TRUE(r.words.empty());
    }
    // Only the header count changes; the table and groups stay intact, so the read succeeds.
    ReadResult claimed = readScel(patched(0x124, {0x00, 0xCA, 0x9A, 0x3B}));
    ASSERT_FALSE(claimed.error);
    EXPECT_EQ(claimed.words.size(), 4u);
}

TEST(ScelReader, BadWordsAreSkippedWithTheirReasonAndTheRestIsRead) {
    std::vector<ScelGroup> groups = sampleGroups();
    // Added after the sample groups, so the four good words still read and each bad one is counted
    // under its own reason.
    groups.push_back({{0, 999}, {{"你们", 3}}});             // syllable 999 is not in the table
    groups.push_back({{0}, {{std::string("你\0", 4), 3}}});  // a NUL inside the word
    groups.push_back({{0}, {{"你好", 3}}});                  // one syllable for two characters
    ReadResult r = readScel(writeScel(kSyllables, groups));
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.words.size(), 4u);
    EXPECT_EQ(r.skipped,
              (std::map<std::string, std::size_t>{{"holds a control character", 1},
                                                  {"reading does not fit the word", 1},
                                                  {"reading names an unknown syllable", 1}}));
}

// ---- Plain lists ----

std::string reencode(const std::string& utf8, const char* to) {
    iconv_t cd = iconv_open(to, "UTF-8");
    // Room for four output bytes per input byte plus a margin, enough for UTF-16 or GB18030 of any
    // UTF-8 text.
    std::string out(utf8.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* o = out.data();
    std::size_t oLeft = out.size();
    // A failed conversion fails the test but still returns what was converted so far.
    EXPECT_NE(iconv(cd, &in, &inLeft, &o, &oLeft), static_cast<std::size_t>(-1));
    iconv_close(cd);
    // Trims to the bytes iconv produced. No byte-order mark is added here; the cases that want one
    // prepend it.
    out.resize(out.size() - oLeft);
    return out;
}

// One line of each kind the reader takes: a comment, text first with tabs, reading first with an
// apostrophe, a missing count with CRLF, an empty line, a count past 32 bits and a word alone.
const std::string kList =
    "# exported word list\n"
    "你好\tni hao\t3\n"
    "shi'jie 世界 2\n"
    "头发 tou fa\r\n"
    "\n"
    "中华人民共和国 zhong hua ren min gong he guo 99999999999999999999\n"
    "电脑\n";

TEST(WordListReader, EveryEncodingReadsTheSameWords) {
    // The apostrophe reading comes back space-separated, a missing count reads as 1, the oversized
    // count is clamped to 4294967295, and a lone word has an empty reading.
    const std::vector<ImportedWord> expected = {
        {"你好", "ni hao", 3}, {"世界", "shi jie", 2},
        {"头发", "tou fa", 1}, {"中华人民共和国", "zhong hua ren min gong he guo", 4294967295u},
        {"电脑", "", 1},
    };
    struct Case {
        const char* encoding;
        std::string bytes;
    };
    // The reported encoding is the one detected: a UTF-8 file with a byte-order mark still reports
    // "UTF-8", and GB18030 is recognised without any mark.
    const Case kCases[] = {
        {"UTF-8", kList},
        {"UTF-8", "\xEF\xBB\xBF" + kList},
        {"UTF-16LE", "\xFF\xFE" + reencode(kList, "UTF-16LE")},
        {"UTF-16BE", "\xFE\xFF" + reencode(kList, "UTF-16BE")},
        {"GB18030", reencode(kList, "GB18030")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.encoding);
        ReadResult r = readWordList(c.bytes);
        ASSERT_FALSE(r.error) << *r.error;
        EXPECT_EQ(r.encoding, c.encoding);
        EXPECT_EQ(r.words, expected);
        EXPECT_EQ(r.skippedCount(), 0u);
    }
}

TEST(WordListReader, UndecidableFilesAreRefusedWithTheReason) {
    const std::string gb = reencode("世界 shi jie\n", "GB18030");
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // Each refusal names what decided it; for mixed files the message names the line numbers and
    // the encoding each was read as.
    const Case kCases[] = {
        {"UTF-16 without a mark", reencode(kList, "UTF-16LE"), "NUL bytes"},
        {"a NUL in UTF-8", std::string("你好\0ni hao\n", 14), "NUL bytes"},
        {"UTF-8 and GB18030 lines", "你好 ni hao\n" + gb,
         "mixes encodings: line 1 is UTF-8, line 2"},
        {"broken UTF-16", std::string("\xFF\xFE\x00\xD8\x41\x00", 6), "not valid UTF-16"},
        {"bytes of no encoding", "\x80\x80\xFF\n", "neither UTF-8"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ReadResult r = readWordList(c.bytes);
        ASSERT_TRUE(r.error);
        EXPECT_NE(r.error->find(c.reason), std::string::npos) << *r.error;
        EXPECT_TRUE(r.words.empty());
    }
}

TEST(WordListReader, LinesThatAreNotAWordAreSkippedWithTheReason) {
    // "hello world" and "12345" hold no Chinese, "你好 世界 ni hao" holds two words, and "你好 nihao"
    // gives one syllable for two characters; only "好 hao" is read.
    ReadResult r = readWordList(
        "hello world\n"
        "你好 世界 ni hao\n"
        "你好 nihao\n"
        "12345\n"
        "好 hao\n");
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.words, (std::vector<ImportedWord>{{"好", "hao", 1}}));
    EXPECT_EQ(r.skipped,
              (std::map<std::string, std::size_t>{{"more than one word on the line", 1},
                                                  {"no Chinese word on the line", 2},
                                                  {"reading does not fit the word", 1}}));
}

class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "tavo-import-XXXXXX").string();
        // mkdtemp creates a new directory and writes its name over the X's of pattern in place.
        path_ = ::mkdtemp(pattern.data());
    }
    // Removes the directory and everything in it when the object goes out of scope.
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

void writeBytes(const fs::path& path, const std::string& bytes) {
    // Binary mode keeps the bytes as given, with no newline translation; the temporary stream is
    // flushed and closed at the end of the statement.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(DictionaryFile, AFileClaimingAGigabyteIsRefusedUnread) {
    TempDir dir;
    const fs::path big = dir.path() / "big.scel";
    writeBytes(big, writeScel(kSyllables, sampleGroups()));
    fs::resize_file(big, 1u << 30);  // sparse: no gigabyte is written
    // The error comes from the file's size alone, before any of it is read.
    ReadResult r = readDictionaryFile(big.string());
    ASSERT_TRUE(r.error);
    EXPECT_NE(r.error->find("are not read"), std::string::npos) << *r.error;
    // A missing file gives an error, not an empty result.
    EXPECT_TRUE(readDictionaryFile((dir.path() / "missing").string()).error);
}

// ---- tavo-cli --import ----

struct CliRun {
    int status;
    std::string output;
};

CliRun runCli(const std::string& args) {
    CliRun run{-1, {}};
    // Stderr is merged into stdout so messages from either can be matched; callers wrap paths in
    // single quotes for the shell.
    FILE* p = ::popen((std::string(TAVO_TEST_CLI) + " " + args + " 2>&1").c_str(), "r");
    if (p == nullptr) return run;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0)
        run.output.append(buffer.data(), n);
    const int status = ::pclose(p);
    // A run that could not be started or did not exit normally reports -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::map<std::string, std::string> userWords(const fs::path& db) {
    std::map<std::string, std::string> out;
    // Opens a fresh engine for each call, so each reading sees what the last CLI run wrote to the
    // database.
    TavoEngine* engine = tavo_engine_new_with_db(db.c_str());
    if (engine == nullptr) return out;
    char* json = tavo_engine_get_user_words(engine);
    // The JSON is an array of objects with text and pinyin; a text listed twice keeps its last
    // reading.
    for (const auto& w : nlohmann::json::parse(json)) out[w["text"]] = w["pinyin"];
    tavo_string_free(json);
    tavo_engine_free(engine);
    return out;
}

TEST(ImportCommand, ImportsTheWordsAndSaysWhatWasSkipped) {
    TempDir dir;
    const fs::path db = dir.path() / "tavo.db";
    // Works on a copy of the seed database so no run changes the shared one.
    fs::copy_file(TAVO_TEST_SEED_DB, db);
    const fs::path scel = dir.path() / "words.scel";
    std::vector<ScelGroup> groups = sampleGroups();
    // A fifth group giving one syllable to a two-character word: the single skip the summary
    // reports.
    groups.push_back({{0}, {{"你好", 3}}});
    writeBytes(scel, writeScel(kSyllables, groups));
    const std::string dbArg = "--db '" + db.string() + "' --seed '" TAVO_TEST_SEED_DB "'";

    CliRun run = runCli(dbArg + " --import '" + scel.string() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    // The summary counts added, already known and skipped words, then lists each skip reason with
    // its count.
    EXPECT_NE(run.output.find("(scel): 4 words added, 0 already known (counted once more), 1 "
                              "skipped\n  skipped 1: reading does not fit the word\n"),
              std::string::npos)
        << run.output;
    std::map<std::string, std::string> words = userWords(db);
    EXPECT_EQ(words["视界"], "shi jie");
    EXPECT_EQ(words["你好"], "ni hao");

    // A GB18030 list: two words new, one known; the word without a reading gets the lexicon's.
    const fs::path list = dir.path() / "list.txt";
    // 世界 is already known from the file imported above, so only 工作 and 电脑 are new.
    writeBytes(list, reencode("世界 shi jie\n工作 gong zuo\n电脑\n", "GB18030"));
    run = runCli(dbArg + " --import '" + list.string() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("(GB18030): 2 words added, 1 already known (counted once more), 0 "
                              "skipped\n  1 words had no reading and were read as the lexicon "
                              "reads them\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(userWords(db)["工作"], "gong zuo");
    // 电脑 had no reading in the list, so the lexicon's reading is stored.
    EXPECT_EQ(userWords(db)["电脑"], "dian nao");

    // A hostile file changes nothing.
    const std::map<std::string, std::string> kept = userWords(db);
    const std::string good = writeScel(kSyllables, sampleGroups());
    // Cutting 5 bytes breaks the last word's record, so the whole file is refused.
    writeBytes(scel, good.substr(0, good.size() - 5));
    run = runCli(dbArg + " --import '" + scel.string() + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("truncated or inconsistent at byte"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("nothing was imported"), std::string::npos) << run.output;
    // A refused file leaves the user words exactly as they were.
    EXPECT_EQ(userWords(db), kept);
}

TEST(ImportCommand, ExportsAListThatImportsBackAndOverwriteReplacesTheUserWords) {
    TempDir dir;
    const fs::path db = dir.path() / "tavo.db";
    fs::copy_file(TAVO_TEST_SEED_DB, db);
    const std::string dbArg = "--db '" + db.string() + "' --seed '" TAVO_TEST_SEED_DB "'";
    const fs::path list = dir.path() / "list.txt";
    // No count fields, so each word takes the default count.
    writeBytes(list, "世界 shi jie\n工作 gong zuo\n");
    ASSERT_EQ(runCli(dbArg + " --import '" + list.string() + "'").status, 0);
    const std::map<std::string, std::string> before = userWords(db);

    const fs::path exported = dir.path() / "exported.txt";
    CliRun run = runCli(dbArg + " --export '" + exported.string() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(std::to_string(before.size()) + " words exported"), std::string::npos)
        << run.output;
    std::ifstream in(exported, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The export writes the syllables joined by apostrophes, followed by a space and further
    // fields.
    EXPECT_NE(text.find("世界 shi'jie "), std::string::npos) << text;

    // Overwriting with a UTF-16 list leaves its word alone; importing the export brings the
    // earlier words back with their readings.
    const fs::path utf16 = dir.path() / "utf16.txt";
    writeBytes(utf16, "\xFF\xFE" + reencode("电脑 dian nao\n", "UTF-16LE"));
    // --overwrite replaces the user words with the file's, so only 电脑 is left.
    run = runCli(dbArg + " --import '" + utf16.string() + "' --overwrite");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(userWords(db), (std::map<std::string, std::string>{{"电脑", "dian nao"}}));
    run = runCli(dbArg + " --import '" + exported.string() + "' --overwrite");
    EXPECT_EQ(run.status, 0) << run.output;
    // Importing the export with --overwrite restores the same texts and readings as before.
    EXPECT_EQ(userWords(db), before);

    // An export into a directory that does not exist exits with status 1.
    EXPECT_EQ(
        runCli(dbArg + " --export '" + (dir.path() / "no" / "such" / "dir").string() + "'").status,
        1);
    // A stray argument after --overwrite exits with status 2.
    EXPECT_EQ(runCli(dbArg + " --overwrite nihao").status, 2);
}

}  // namespace
}  // namespace tavo::dictimport

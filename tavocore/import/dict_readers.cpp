/*
 * Turns a dictionary file into words with readings and counts, plus per-reason counts of what was
 * skipped. readDictionaryFile reads the file whole, and a signature check sends it to readScel or
 * to readWordList. readScel walks the binary cell format with bounds-checked cursors, first the
 * syllable table, then the word groups. readWordList first decodes the bytes to UTF-8 (by
 * byte-order mark, a UTF-8 check or GB18030), then splits each line into word, reading and count.
 * Faults in structure fail the whole file through failure(); a fault in one word only skips that
 * word under a reason.
 */
#include "dict_readers.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

namespace tavo::dictimport {

namespace {

// ---- UTF-8 and UTF-16 ----

void appendUtf8(std::string& out, char32_t c) {
    // Encodes one code point, which callers keep at or below 0x10FFFF; for example U+00E9 becomes
    // C3 A9 and U+6D4B becomes E6 B5 8B.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 of `bytes` (an even number of them) as UTF-8; nothing for a broken surrogate pair.
std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool littleEndian) {
    // An odd byte count cannot hold whole code units.
    if (bytes.size() % 2 != 0) return std::nullopt;
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(littleEndian ? a | (b << 8) : (a << 8) | b);
    };
    std::string out;
    // Each 2-byte unit yields at most 3 UTF-8 bytes and a 4-byte pair yields 4, so this is an
    // upper bound.
    out.reserve(bytes.size() * 3 / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs a full low unit after it; i + 3 is the last byte of that
            // unit.
            if (i + 3 >= bytes.size()) return std::nullopt;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            // A low surrogate with no high one before it.
            return std::nullopt;
        }
        appendUtf8(out, c);
    }
    return out;
}

// The length of the valid UTF-8 sequence at `i`, 0 when there is none.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Lead bytes C0, C1 and F5 to FF never start a sequence, so two-byte overlong forms and the
    // largest out-of-range leads are refused here.
    const std::size_t len = b < 0x80                 ? 1
                            : b >= 0xC2 && b <= 0xDF ? 2
                            : b >= 0xE0 && b <= 0xEF ? 3
                            : b >= 0xF0 && b <= 0xF4 ? 4
                                                     : 0;
    if (len == 0 || i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    }
    const auto b1 = len > 1 ? static_cast<unsigned char>(s[i + 1]) : 0;
    // The second-byte limits refuse three- and four-byte overlong forms (E0, F0), UTF-16
    // surrogates (ED A0 and up) and code points above U+10FFFF (F4 90 and up).
    if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 > 0x9F) || (b == 0xF0 && b1 < 0x90) ||
        (b == 0xF4 && b1 > 0x8F)) {
        return 0;
    }
    return len;
}

// An empty string counts as valid.
bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = utf8SequenceLength(s, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

bool hasNonAscii(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return (c & 0x80) != 0; });
}

std::optional<std::string> gb18030ToUtf8(std::string_view bytes) {
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // A first guess at the output size; it is doubled whenever iconv reports E2BIG.
    std::string out(bytes.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    bool ok = true;
    while (inLeft > 0) {
        // iconv moves in, inLeft, outPtr and outLeft past what it converted, so the loop resumes
        // where it stopped.
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                // The written length is taken before resize, which may move the buffer.
                const std::size_t used = out.size() - outLeft;
                out.resize(out.size() * 2);
                outPtr = out.data() + used;
                outLeft = out.size() - used;
                continue;
            }
            // Any other error, such as an invalid or incomplete sequence, fails the whole
            // conversion.
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    // Drops the unused tail of the buffer.
    out.resize(out.size() - outLeft);
    return out;
}

bool hasControl(std::string_view text) {
    // Only ASCII control bytes and DEL match; every byte of a multibyte UTF-8 sequence is 0x80 or
    // more.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

constexpr std::size_t kMaxWordBytes = 4096;

// Why a word cannot be imported with `reading`; nothing when it can.
std::optional<std::string> rejectWord(const std::string& text, const std::string& reading) {
    // The checks run in this order, so a word breaking several rules is counted under the first.
    if (text.empty()) return "empty word";
    if (hasControl(text)) return "holds a control character";
    if (text.size() > kMaxWordBytes || reading.size() > kMaxWordBytes) return "too long";
    if (!reading.empty()) {
        // One syllable per space plus one, set against code points: "测试" with "ce shi" is 2
        // against 2. An empty reading skips this check.
        const std::size_t syllables =
            static_cast<std::size_t>(std::count(reading.begin(), reading.end(), ' ')) + 1;
        if (syllables != characterCount(text)) return "reading does not fit the word";
    }
    return std::nullopt;
}

// ---- Cell dictionaries ----

constexpr std::array<unsigned char, 12> kScelMagic = {0x40, 0x15, 0x00, 0x00, 0x44, 0x43,
                                                      0x53, 0x01, 0x01, 0x00, 0x00, 0x00};
// Where the syllable table and the word groups begin, as the format fixes them.
constexpr std::size_t kScelPinyinTable = 0x1540;
constexpr std::size_t kScelWords = 0x2628;

class Cursor {
  public:
    // A little-endian reader over `bytes` from offset `at`; each read gives nothing instead of
    // running past the end, and moves the position only on success.
    Cursor(std::string_view bytes, std::size_t at) : bytes_(bytes), at_(at) {}
    std::size_t at() const { return at_; }
    bool done() const { return at_ >= bytes_.size(); }
    std::optional<std::uint16_t> u16() {
        // Written as at_ > size - 2 after checking size >= 2, so no at_ + 2 sum can overflow.
        if (bytes_.size() < 2 || at_ > bytes_.size() - 2) return std::nullopt;
        const auto a = static_cast<unsigned char>(bytes_[at_]);
        const auto b = static_cast<unsigned char>(bytes_[at_ + 1]);
        at_ += 2;
        return static_cast<std::uint16_t>(a | (b << 8));
    }
    std::optional<std::string_view> take(std::size_t n) {
        // The same order of checks, so a huge n cannot wrap around.
        if (at_ > bytes_.size() || n > bytes_.size() - at_) return std::nullopt;
        std::string_view out = bytes_.substr(at_, n);
        at_ += n;
        return out;
    }

  private:
    std::string_view bytes_;
    std::size_t at_;
};

// An error with no words, so the caller imports nothing from the file.
ReadResult failure(std::string why) {
    ReadResult r;
    r.error = std::move(why);
    return r;
}

}  // namespace

std::size_t characterCount(std::string_view text) {
    // Counts every byte that is not a UTF-8 continuation byte, which for valid UTF-8 is the number
    // of code points.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::size_t countAll(const SkippedWords& skipped) {
    std::size_t n = 0;
    for (const auto& [reason, count] : skipped) n += count;
    return n;
}

bool looksLikeScel(std::string_view bytes) {
    // The file must be at least as long as the signature before it is compared.
    return bytes.size() >= kScelMagic.size() &&
           std::equal(kScelMagic.begin(), kScelMagic.end(), bytes.begin(),
                      [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
}

ReadResult readScel(std::string_view bytes) {
    if (!looksLikeScel(bytes)) return failure("not a cell dictionary (its signature is missing)");
    // Files shorter than the start of the word groups are refused before any table is read.
    if (bytes.size() < kScelWords) {
        return failure("cell dictionary truncated: " + std::to_string(bytes.size()) +
                       " bytes, the header alone takes " + std::to_string(kScelWords));
    }
    // The syllable table: a count, then (index, byte length, UTF-16 text) entries, all inside
    // the table's own region.
    const std::string_view table = bytes.substr(0, kScelWords);
    // The cursor runs over `table` only, so a syllable entry can never read into the word groups.
    Cursor t(table, kScelPinyinTable);
    const std::optional<std::uint16_t> declared = t.u16();
    // The second value must be present but is not used.
    if (!declared || !t.u16()) return failure("cell dictionary: syllable table truncated");
    std::map<std::uint16_t, std::string> syllables;
    // A count larger than the entries present fails with how many were found.
    for (std::uint16_t i = 0; i < *declared; ++i) {
        auto index = t.u16();
        auto length = t.u16();
        if (!index || !length) {
            return failure("cell dictionary: the syllable table claims " +
                           std::to_string(*declared) + " entries but holds " + std::to_string(i));
        }
        auto raw = t.take(*length);
        std::optional<std::string> text = raw ? utf16ToUtf8(*raw, true) : std::nullopt;
        // A syllable whose bytes are missing, are not UTF-16, are empty or hold non-ASCII text
        // fails the whole file.
        if (!text || text->empty() || hasNonAscii(*text)) {
            return failure("cell dictionary: syllable " + std::to_string(*index) +
                           " is not a pinyin syllable");
        }
        std::string lower = *text;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c < 'a' || c > 'z') {
                return failure("cell dictionary: syllable " + std::to_string(*index) +
                               " is not a pinyin syllable");
            }
        }
        // Upper case was lowered and any non-letter failed above; an index given twice keeps the
        // later text.
        syllables[*index] = std::move(lower);
    }

    ReadResult result;
    result.encoding = "scel";
    Cursor w(bytes, kScelWords);
    auto truncated = [&](std::size_t at) {
        return failure("cell dictionary truncated or inconsistent at byte " + std::to_string(at));
    };
    // Each group holds how many words share one reading, the reading's byte length (two per
    // syllable index), the indexes, then per word its byte length, UTF-16LE text, an extra block
    // length and the block. The loop must end exactly at the end of the file; a partial group
    // fails with its start offset.
    while (!w.done()) {
        const std::size_t groupAt = w.at();
        auto same = w.u16();
        auto readingBytes = w.u16();
        // Zero words, or an empty or odd reading length, is a fault in structure, not in one word.
        if (!same || !readingBytes || *same == 0 || *readingBytes == 0 || *readingBytes % 2 != 0) {
            return truncated(groupAt);
        }
        std::string reading;
        bool readingKnown = true;
        for (std::uint16_t k = 0; k < *readingBytes / 2; ++k) {
            auto index = w.u16();
            if (!index) return truncated(groupAt);
            auto it = syllables.find(*index);
            // An unknown index does not stop the read, so the cursor stays in step; each word of
            // the group is then skipped.
            if (it == syllables.end()) {
                readingKnown = false;
                continue;
            }
            if (!reading.empty()) reading += ' ';
            reading += it->second;
        }
        for (std::uint16_t j = 0; j < *same; ++j) {
            auto wordBytes = w.u16();
            if (!wordBytes || *wordBytes == 0 || *wordBytes % 2 != 0) return truncated(groupAt);
            auto raw = w.take(*wordBytes);
            auto extBytes = raw ? w.u16() : std::nullopt;
            auto ext = extBytes ? w.take(*extBytes) : std::nullopt;
            // The text and its extra block must both be present, or the file fails.
            if (!ext) return truncated(groupAt);
            std::optional<std::string> text = utf16ToUtf8(*raw, true);
            // Text that is not UTF-16 skips only this word; the cursor has already moved past it.
            if (!text) {
                ++result.skipped["not valid UTF-16"];
                continue;
            }
            if (!readingKnown) {
                ++result.skipped["reading names an unknown syllable"];
                continue;
            }
            if (auto why = rejectWord(*text, reading)) {
                ++result.skipped[*why];
                continue;
            }
            std::uint32_t count = 1;
            // The first two extra bytes, little-endian, give the count, at least 1; with fewer
            // than two bytes it stays 1.
            if (ext->size() >= 2) {
                count = static_cast<unsigned char>((*ext)[0]) |
                        (static_cast<unsigned char>((*ext)[1]) << 8);
                count = std::max<std::uint32_t>(count, 1);
            }
            result.words.push_back({std::move(*text), reading, count});
        }
    }
    return result;
}

// ---- Plain lists ----

namespace {

struct Decoded {
    std::optional<std::string> error;
    std::string text;
    std::string encoding;
};

// Picks the encoding: a UTF-16 byte-order mark first, then UTF-8 (a UTF-8 mark is dropped), then
// GB18030; `encoding` is the name shown to the user.
Decoded decode(std::string_view bytes) {
    const auto starts = [&](std::initializer_list<unsigned char> mark) {
        return bytes.size() >= mark.size() &&
               std::equal(mark.begin(), mark.end(), bytes.begin(), [](unsigned char a, char b) {
                   return a == static_cast<unsigned char>(b);
               });
    };
    if (starts({0xFF, 0xFE}) || starts({0xFE, 0xFF})) {
        const bool little = starts({0xFF, 0xFE});
        std::optional<std::string> text = utf16ToUtf8(bytes.substr(2), little);
        if (!text) return {"the file starts as UTF-16 but is not valid UTF-16", {}, {}};
        // Decoded text holding NUL is refused, so no word can carry one.
        if (text->find('\0') != std::string::npos) {
            return {"the file holds NUL characters", {}, {}};
        }
        return {std::nullopt, std::move(*text), little ? "UTF-16LE" : "UTF-16BE"};
    }
    if (starts({0xEF, 0xBB, 0xBF})) bytes.remove_prefix(3);
    // UTF-16 without a mark shows NUL bytes beside ASCII text, so such files are refused instead
    // of guessed at.
    if (bytes.find('\0') != std::string_view::npos) {
        return {
            "the file holds NUL bytes: UTF-16 without a byte-order mark is not read; save it "
            "with one, or as UTF-8",
            {},
            {}};
    }
    // Files of ASCII only end here too, as they are valid UTF-8.
    if (validUtf8(bytes)) return {std::nullopt, std::string(bytes), "UTF-8"};
    // Not UTF-8 as a whole. A line that is UTF-8 with Chinese in it beside lines that are not
    // means two encodings in one file: converting it all as GB18030 would garble those lines.
    std::size_t lineNumber = 0;
    std::size_t firstUtf8Line = 0;
    std::size_t firstOtherLine = 0;
    for (std::size_t start = 0; start <= bytes.size();) {
        std::size_t nl = bytes.find('\n', start);
        if (nl == std::string_view::npos) nl = bytes.size();
        const std::string_view line = bytes.substr(start, nl - start);
        ++lineNumber;
        if (hasNonAscii(line)) {
            if (validUtf8(line)) {
                if (firstUtf8Line == 0) firstUtf8Line = lineNumber;
            } else if (firstOtherLine == 0) {
                firstOtherLine = lineNumber;
            }
        }
        start = nl + 1;
    }
    if (firstUtf8Line != 0 && firstOtherLine != 0) {
        return {"the file mixes encodings: line " + std::to_string(firstUtf8Line) +
                    " is UTF-8, line " + std::to_string(firstOtherLine) + " is not",
                {},
                {}};
    }
    // Reached only when no non-ASCII line is valid UTF-8; a failed GB18030 conversion falls
    // through to the last error.
    if (std::optional<std::string> text = gb18030ToUtf8(bytes)) {
        return {std::nullopt, std::move(*text), "GB18030"};
    }
    return {"the encoding is neither UTF-8, UTF-16 with a byte-order mark nor GB18030", {}, {}};
}

// Letters and apostrophes only; such tokens make up the reading.
bool isReadingToken(std::string_view token) {
    return !token.empty() && std::all_of(token.begin(), token.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'';
    });
}

// Digits only.
bool isCountToken(std::string_view token) {
    return !token.empty() &&
           std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Syllables of the reading tokens, lower case, one space apart.
std::string normalReading(const std::vector<std::string_view>& tokens) {
    std::string out;
    for (std::string_view token : tokens) {
        std::size_t start = 0;
        // Splits each token at apostrophes, so "ce'shi" and "ce shi" both give "ce shi"; empty
        // pieces, as from "ce''shi" or a leading apostrophe, are dropped.
        while (start <= token.size()) {
            std::size_t q = token.find('\'', start);
            if (q == std::string_view::npos) q = token.size();
            if (q > start) {
                if (!out.empty()) out += ' ';
                for (char c : token.substr(start, q - start)) {
                    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
                }
            }
            start = q + 1;
        }
    }
    return out;
}

}  // namespace

ReadResult readWordList(std::string_view bytes) {
    Decoded decoded = decode(bytes);
    if (decoded.error) return failure(*decoded.error);
    ReadResult result;
    result.encoding = decoded.encoding;
    const std::string_view text = decoded.text;
    // Lines end at \n; a \r before it is dropped, so CRLF files read the same.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(start, nl - start);
        start = nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<std::string_view> tokens;
        // Tokens are runs between spaces and tabs; repeated blanks make no empty tokens.
        for (std::size_t i = 0; i < line.size();) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            std::size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
            if (j > i) tokens.push_back(line.substr(i, j - i));
            i = j;
        }
        // Blank lines and lines whose first token starts with # are passed over without being
        // counted as skipped.
        if (tokens.empty() || tokens.front().starts_with('#')) continue;
        std::vector<std::string_view> words;
        std::vector<std::string_view> readingTokens;
        std::optional<std::string_view> countToken;
        // Each token is classed on its own, in any order on the line: letters make the reading,
        // the first all-digit token the count, anything else a word, so a second number counts as
        // a second word. "测试 ce shi 12" gives 测试, "ce shi" and 12.
        for (std::string_view token : tokens) {
            if (isReadingToken(token)) {
                readingTokens.push_back(token);
            } else if (isCountToken(token) && !countToken) {
                countToken = token;
            } else {
                words.push_back(token);
            }
        }
        if (words.size() != 1) {
            ++result.skipped[words.empty() ? "no Chinese word on the line"
                                           : "more than one word on the line"];
            continue;
        }
        ImportedWord word{std::string(words.front()), normalReading(readingTokens), 1};
        // A lone token of ASCII only that is neither reading nor count, such as "a1b", ends here.
        if (!hasNonAscii(word.text)) {
            ++result.skipped["not Chinese"];
            continue;
        }
        if (auto why = rejectWord(word.text, word.reading)) {
            ++result.skipped[*why];
            continue;
        }
        if (countToken) {
            // Counts past the 32-bit range saturate rather than wrap.
            std::uint64_t n = 0;
            for (char c : *countToken) {
                // n stays at or below 2^32 − 1, so n * 10 + 9 fits in 64 bits before the cap;
                // "99999999999" gives 4294967295.
                n = std::min<std::uint64_t>(n * 10 + static_cast<unsigned>(c - '0'),
                                            std::numeric_limits<std::uint32_t>::max());
            }
            // A count of 0 becomes 1.
            word.count = static_cast<std::uint32_t>(std::max<std::uint64_t>(n, 1));
        }
        result.words.push_back(std::move(word));
    }
    return result;
}

ReadResult readDictionaryFile(const std::string& path) {
    std::error_code ec;
    // The size is taken first, so a file above kMaxFileBytes is refused before any byte is read.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return failure("cannot read " + path + ": " + ec.message());
    if (size > kMaxFileBytes) {
        return failure(path + " is " + std::to_string(size) + " bytes; files above " +
                       std::to_string(kMaxFileBytes) + " are not read");
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A short read, as from a file that shrank after its size was taken, fails the whole file.
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size))) {
        return failure("cannot read " + path);
    }
    // The signature alone decides; a file without it is read as a plain list, whatever it holds.
    return looksLikeScel(bytes) ? readScel(bytes) : readWordList(bytes);
}

}  // namespace tavo::dictimport

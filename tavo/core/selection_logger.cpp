/*
 * Builds one JSON line per candidate pick and appends it to a per-user log, trimming the oldest
 * records when the file would pass its byte cap. log() applies the gates, has record() build the
 * line by hand with selectionLogQuoted() for every string, then opens the file for appending. If
 * the current size plus the new line exceeds the cap, it closes the file, calls dropOldest() to
 * rewrite it with only the newest whole records, and reopens it before appending under a FileLock.
 */
#include "core/selection_logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "core/atomic_file.h"

namespace tavo::fe {

namespace fs = std::filesystem;

// Bytes other than the five escaped ones pass through unchanged, including other control bytes and
// multi-byte UTF-8 sequences; the reserve covers only the two quotes, so each escape grows the
// buffer.
std::string selectionLogQuoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    out += '"';
    return out;
}

SelectionLogger::SelectionLogger(std::optional<fs::path> folder, std::function<double()> clock,
                                 std::function<bool()> recordTypedText, std::uintmax_t maxBytes)
    : folder_(std::move(folder)),
      clock_(std::move(clock)),
      recordTypedText_(std::move(recordTypedText)),
      maxBytes_(maxBytes) {
    if (folder_) logURL_ = *folder_ / "selections.jsonl";
}

std::string SelectionLogger::record(std::string_view input,
                                    const std::vector<CandidateBrief>& candidates,
                                    std::size_t pickedIndex, std::string_view featuresJSON,
                                    const std::vector<std::string>& context) const {
    constexpr std::size_t kShown = 20;
    // Worked count: 8 candidates give 8; 30 candidates with pick 5 give 20; 30 candidates with
    // pick 25 give 26, so the pick is the last one written.
    constexpr std::size_t kContext = 10;
    // The picked candidate is always among those recorded.
    std::size_t count = candidates.size() < kShown ? candidates.size()
                        : pickedIndex < kShown - 1 ? kShown
                                                   : pickedIndex + 1;
    double now = clock_ ? clock_() : 0.0;
    // A NaN or infinite clock reading becomes 0 rather than an undefined cast, and fractions are
    // cut off, so 12.9 is written as 12.
    long long ts = std::isfinite(now) ? static_cast<long long>(std::trunc(now)) : 0;

    std::string line = "{\"ts\":" + std::to_string(ts);
    line += ",\"input\":" + selectionLogQuoted(input);
    line += ",\"picked\":" + std::to_string(pickedIndex);
    line += ",\"picked_text\":" + selectionLogQuoted(candidates[pickedIndex].text);
    line += ",\"context\":[";
    // Start of the last kContext texts: with 14 context texts first is 4 and texts 4 to 13 are
    // written; with 3, first is 0 and all are written.
    std::size_t first = context.size() - std::min(kContext, context.size());
    for (std::size_t i = first; i < context.size(); ++i) {
        if (i > first) line += ',';
        line += selectionLogQuoted(context[i]);
    }
    line += "],\"candidates\":[";
    for (std::size_t i = 0; i < count; ++i) {
        const CandidateBrief& c = candidates[i];
        if (i > 0) line += ',';
        line += "{\"text\":" + selectionLogQuoted(c.text);
        line += ",\"freq\":" + std::to_string(c.freq);
        line += ",\"pinyin\":" + selectionLogQuoted(c.pinyin);
        if (c.isCorrection) line += ",\"is_correction\":true";
        if (c.isSentence) line += ",\"is_sentence\":true";
        line += '}';
    }
    line += "],\"features\":";
    // The features are pasted without checks, so the line is valid JSON only if featuresJSON
    // already is.
    line += featuresJSON.empty() ? std::string_view("[]") : featuresJSON;
    line += '}';
    return line;
}

void SelectionLogger::log(std::string_view input, const std::vector<CandidateBrief>& candidates,
                          std::size_t pickedIndex, std::string_view featuresJSON,
                          const std::vector<std::string>& context) {
    // Returns before building anything, so a disabled logger costs nothing, and record() is only
    // reached with a pick inside the list.
    if (!enabled || !logURL_ || candidates.empty() || pickedIndex >= candidates.size()) return;
    if (recordTypedText_ && !recordTypedText_()) return;
    std::string line = record(input, candidates, pickedIndex, featuresJSON, context) + "\n";
    // A line larger than the whole cap could not fit even in an emptied file, so it is dropped;
    // this also keeps maxBytes_ - room in dropOldest() from wrapping below zero.
    if (line.size() > maxBytes_) return;
    makePerUserFolder(*folder_);
    // O_APPEND makes every write land at the current end of the file.
    int fd = openPerUserFile(*logURL_, O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0) return;
    struct stat st {};
    // If fstat fails, the size check is skipped and the line is appended anyway.
    if (::fstat(fd, &st) == 0 &&
        static_cast<std::uintmax_t>(st.st_size) + line.size() > maxBytes_) {
        ::close(fd);
        // The descriptor is closed before trimming because dropOldest() replaces the file; the
        // reopen then refers to the rewritten file.
        dropOldest(line.size());
        fd = openPerUserFile(*logURL_, O_WRONLY | O_CREAT | O_APPEND);
        if (fd < 0) return;
    }
    {
        // The lock lives in its own scope so it is released before the descriptor is closed.
        FileLock lock(fd);
        appendWhole(fd, line);
    }
    ::close(fd);
}

void SelectionLogger::dropOldest(std::uintmax_t room) {
    // Only the part that stays is read: the file may be tens of megabytes.
    const std::uintmax_t keep = std::min(maxBytes_ / 4 * 3, maxBytes_ - room);
    int fd = openPerUserFile(*logURL_, O_RDONLY);
    if (fd < 0) return;
    struct stat st {};
    std::string tail;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) {
        auto size = static_cast<std::uintmax_t>(st.st_size);
        // offset is where the kept tail starts; a file no larger than keep is read from byte 0 and
        // kept whole.
        off_t offset = static_cast<off_t>(size > keep ? size - keep : 0);
        tail.resize(static_cast<std::size_t>(size - static_cast<std::uintmax_t>(offset)));
        std::size_t got = 0;
        while (ok && got < tail.size()) {
            ssize_t n =
                ::pread(fd, tail.data() + got, tail.size() - got, offset + static_cast<off_t>(got));
            // An interrupted read is retried; a zero return, as when the file shrank, or any other
            // error ends the loop with ok false.
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) got += static_cast<std::size_t>(n);
        }
        // The first piece is the end of an older record unless the cut fell on a record's start.
        if (ok && offset > 0) {
            char before = 0;
            // If the byte just before the cut is a line feed, the cut lies on a record's start and
            // the tail stays whole; a failed one-byte read counts as a cut inside a record.
            bool atStart = ::pread(fd, &before, 1, offset - 1) == 1 && before == '\n';
            if (!atStart) {
                std::size_t feed = tail.find('\n');
                // A tail with no line feed at all is one partial record and is erased entirely,
                // leaving an empty file.
                tail.erase(0, feed == std::string::npos ? tail.size() : feed + 1);
            }
        }
    }
    ::close(fd);
    // The file is rewritten only when every read succeeded; otherwise it is left as it was, and
    // log() still appends past the cap.
    if (ok) writeFileAtomically(*logURL_, tail, nullptr, FileScope::perUser);
}

}  // namespace tavo::fe

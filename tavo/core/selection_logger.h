#pragma once
// "selections.jsonl": one record per candidate pick, training data for the ranker weights.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::fe {

// What the log keeps of one candidate.
struct CandidateBrief {
    std::string text;
    std::int64_t freq = 0;
    std::string pinyin;
    bool isCorrection = false;
    bool isSentence = false;
};

// Main thread only.
class SelectionLogger {
  public:
    // What the file may hold: about 4,000 picks of 8 KB on average (the features of every
    // candidate make most of a record). The ranker trainer fits seven weights to the picks that
    // did not take the first candidate, one in twelve on the evaluation text: some 350 here,
    // ten times what moved its weights in the evaluation (tools/README.md).
    static constexpr std::uintmax_t defaultMaxBytes = 32u << 20;

    // Records go to "selections.jsonl" in `folder`, the per-user state folder (nothing is
    // written without one); `clock` gives seconds since 1970. Nothing is recorded while
    // `recordTypedText` (empty: always) says no. Appending a record that would take the file
    // beyond `maxBytes` first drops the oldest records, down to three quarters of it.
    SelectionLogger(std::optional<std::filesystem::path> folder, std::function<double()> clock,
                    std::function<bool()> recordTypedText = {},
                    std::uintmax_t maxBytes = defaultMaxBytes);

    bool enabled = true;

    // Appends one record: the typed `input`, the first candidates (all below 20, else 20, or up to
    // the pick when it lies further), the pick, the engine's `featuresJSON` as it came ([] when
    // empty) and up to the last 10 `context` texts. Nothing for an empty list or a pick out of
    // range or while recording is off. Write errors are ignored.
    void log(std::string_view input, const std::vector<CandidateBrief>& candidates,
             std::size_t pickedIndex, std::string_view featuresJSON,
             const std::vector<std::string>& context);

    // The record without its line feed (what log() writes).
    std::string record(std::string_view input, const std::vector<CandidateBrief>& candidates,
                       std::size_t pickedIndex, std::string_view featuresJSON,
                       const std::vector<std::string>& context) const;

    const std::optional<std::filesystem::path>& logURL() const { return logURL_; }

  private:
    // Keeps the newest whole records that leave `room` bytes below the cap.
    void dropOldest(std::uintmax_t room);

    std::optional<std::filesystem::path> folder_;
    std::optional<std::filesystem::path> logURL_;
    std::function<double()> clock_;
    std::function<bool()> recordTypedText_;
    std::uintmax_t maxBytes_;
};

// The record's string form: backslash, double quote, line feed, carriage return and tab are
// escaped, nothing else; wrapped in double quotes.
std::string selectionLogQuoted(std::string_view text);

}  // namespace tavo::fe

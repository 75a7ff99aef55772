#include "selection_logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace tavo::fe {

namespace fs = std::filesystem;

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

SelectionLogger::SelectionLogger(std::optional<fs::path> folder, std::function<double()> clock)
    : folder_(std::move(folder)), clock_(std::move(clock)) {
    if (folder_) logURL_ = *folder_ / "selections.jsonl";
}

std::string SelectionLogger::record(std::string_view input,
                                    const std::vector<CandidateBrief>& candidates,
                                    std::size_t pickedIndex, std::string_view featuresJSON,
                                    const std::vector<std::string>& context) const {
    constexpr std::size_t kShown = 20;
    constexpr std::size_t kContext = 10;
    // The picked candidate is always among those recorded.
    std::size_t count = candidates.size() < kShown ? candidates.size()
                        : pickedIndex < kShown - 1 ? kShown
                                                   : pickedIndex + 1;
    double now = clock_ ? clock_() : 0.0;
    long long ts = std::isfinite(now) ? static_cast<long long>(std::trunc(now)) : 0;

    std::string line = "{\"ts\":" + std::to_string(ts);
    line += ",\"input\":" + selectionLogQuoted(input);
    line += ",\"picked\":" + std::to_string(pickedIndex);
    line += ",\"picked_text\":" + selectionLogQuoted(candidates[pickedIndex].text);
    line += ",\"context\":[";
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
    line += featuresJSON.empty() ? std::string_view("[]") : featuresJSON;
    line += '}';
    return line;
}

void SelectionLogger::log(std::string_view input, const std::vector<CandidateBrief>& candidates,
                          std::size_t pickedIndex, std::string_view featuresJSON,
                          const std::vector<std::string>& context) {
    if (!enabled || !logURL_ || candidates.empty() || pickedIndex >= candidates.size()) return;
    std::string line = record(input, candidates, pickedIndex, featuresJSON, context) + "\n";
    std::error_code ec;
    fs::create_directories(*folder_, ec);
    int fd = ::open(logURL_->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written <= 0) break;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    ::close(fd);
}

}  // namespace tavo::fe

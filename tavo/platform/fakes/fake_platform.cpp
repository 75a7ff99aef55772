/*
 * Implements test doubles of the small platform services: each records what it was asked and
 * answers from data the test set beforehand. Alerts and file panels take answers from the front of
 * their queues, so a test lists answers in the order the dialogs appear; the badge keeps only its
 * latest state and counts panels created and shows.
 */
#include "platform/fakes/fake_platform.h"

namespace tavo::fe {

std::optional<std::filesystem::path> FakeUserPaths::resource(std::string_view name) const {
    std::filesystem::path path = resourceFolder / std::filesystem::path(name);
    std::error_code ec;
    // An empty resourceFolder means no resources; a directory of that name, or an error that
    // is_regular_file reports into ec, counts as missing.
    if (resourceFolder.empty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

std::vector<std::string> BarWordTokenizer::split(std::string_view text) const {
    std::vector<std::string> pieces;
    while (!text.empty()) {
        std::size_t bar = text.find('|');
        // A bar at the front gives no piece, so leading or doubled bars leave no empty strings:
        // "|a||b|" gives a, b.
        if (bar != 0) pieces.emplace_back(text.substr(0, bar));
        if (bar == std::string_view::npos) break;
        text.remove_prefix(bar + 1);
    }
    return pieces;
}

std::optional<std::vector<double>> FakeEmbeddingProvider::vectorFor(std::string_view text) const {
    // The transparent comparator std::less<> lets a string_view be looked up without building a
    // string.
    auto it = vectors.find(text);
    if (it == vectors.end()) return std::nullopt;
    return it->second;
}

void FakeModeBadge::ensurePanel(double newSide) {
    // The same side keeps the existing panel; a new side counts as a new panel, which starts
    // hidden.
    if (side == newSide) return;
    visible = false;
    side = newSide;
    ++panelsCreated;
}

void FakeModeBadge::setContent(const std::string& newText, bool isEnglish, double size) {
    text = newText;
    english = isEnglish;
    fontSize = size;
}

void FakeModeBadge::moveTo(double newX, double newY) {
    x = newX;
    y = newY;
}

void FakeModeBadge::show() {
    visible = true;
    ++showCount;
}

int FakeAlerts::run(const Alert& alert) {
    shown.push_back(alert);
    // An empty queue answers as a closed alert with no button pressed.
    if (answers.empty()) return -1;
    int answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<std::filesystem::path> FakeFilePanels::chooseFileToOpen(
    const FilePanelRequest& request) {
    openRequests.push_back(request);
    // An empty queue answers as a cancel; a queued nothing cancels as well.
    if (openAnswers.empty()) return std::nullopt;
    auto answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

std::optional<std::filesystem::path> FakeFilePanels::chooseFileToSave(
    const FilePanelRequest& request) {
    saveRequests.push_back(request);
    if (saveAnswers.empty()) return std::nullopt;
    auto answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

}  // namespace tavo::fe

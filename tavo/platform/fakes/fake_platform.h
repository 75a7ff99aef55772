#pragma once
// Fakes of the small platform services: fixed answers set by the test, calls recorded.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/alerts.h"
#include "platform/embedding_provider.h"
#include "platform/mode_badge.h"
#include "platform/user_paths.h"
#include "platform/word_tokenizer.h"

namespace tavo::fe {

// Fixed folders; a resource exists when a file of that name is in `resourceFolder`.
class FakeUserPaths final : public UserPaths {
  public:
    // The data folder, and the others unless they are set.
    std::optional<std::filesystem::path> folder;
    std::optional<std::filesystem::path> config;
    std::optional<std::filesystem::path> state;
    std::filesystem::path resourceFolder;

    std::optional<std::filesystem::path> dataFolder() const override { return folder; }
    std::optional<std::filesystem::path> configFolder() const override {
        return config ? config : folder;
    }
    std::optional<std::filesystem::path> stateFolder() const override {
        return state ? state : folder;
    }
    std::optional<std::filesystem::path> resource(std::string_view name) const override;
};

// Cuts at every '|' (the bars are dropped), so a test writes the segmentation it wants:
// "我们|今天|，|去" gives 我们, 今天, ，, 去.
class BarWordTokenizer final : public WordTokenizer {
  public:
    std::vector<std::string> split(std::string_view text) const override;
};

// Vectors from a table; other texts have none.
class FakeEmbeddingProvider final : public EmbeddingProvider {
  public:
    std::map<std::string, std::vector<double>, std::less<>> vectors;
    std::optional<std::vector<double>> vectorFor(std::string_view text) const override;
};

// Keeps the badge's state so a test can look at it.
class FakeModeBadge final : public ModeBadge {
  public:
    double side = 0;  // 0 until a panel exists
    int panelsCreated = 0;
    std::string text;
    bool english = false;
    double fontSize = 0;
    double alpha = 1;
    double x = 0;
    double y = 0;
    bool visible = false;
    int showCount = 0;

    void ensurePanel(double newSide) override;
    void setContent(const std::string& newText, bool isEnglish, double size) override;
    void setAlpha(double value) override { alpha = value; }
    void moveTo(double newX, double newY) override;
    bool isVisible() const override { return visible; }
    void show() override;
    void hide() override { visible = false; }
};

// Answers alerts from a queue (-1 once it is empty) and records every alert shown.
class FakeAlerts final : public Alerts {
  public:
    std::deque<int> answers;
    std::vector<Alert> shown;
    int run(const Alert& alert) override;
};

// Answers file panels from queues (nothing once empty) and records every request.
class FakeFilePanels final : public FilePanels {
  public:
    std::deque<std::optional<std::filesystem::path>> openAnswers;
    std::deque<std::optional<std::filesystem::path>> saveAnswers;
    std::vector<FilePanelRequest> openRequests;
    std::vector<FilePanelRequest> saveRequests;
    std::optional<std::filesystem::path> chooseFileToOpen(const FilePanelRequest& request) override;
    std::optional<std::filesystem::path> chooseFileToSave(const FilePanelRequest& request) override;
};

}  // namespace tavo::fe

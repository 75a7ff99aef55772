#pragma once
// Modal questions and file choosers of the management windows.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavo::fe {

enum class AlertStyle { informational, warning, critical };

struct Alert {
    AlertStyle style = AlertStyle::informational;
    std::string message;          // the bold first line
    std::string informativeText;  // the explanation below it; may be empty
    // Button titles, first is the default; none means one "OK"-like button of the platform.
    std::vector<std::string> buttons;
};

class Alerts {
  public:
    virtual ~Alerts() = default;
    // Shows `alert` and waits for the answer: the index of the pressed button (0 for the platform's
    // own button when `buttons` is empty), or -1 when the alert was closed without one. Main
    // thread.
    virtual int run(const Alert& alert) = 0;
};

struct FilePanelRequest {
    std::string title;
    // Allowed file name extensions without the dot ("txt", "tsv"); empty allows every file.
    std::vector<std::string> extensions;
    // Save panels: the name proposed for the new file.
    std::string suggestedName;
    // The folder the panel starts in; nothing leaves it to the platform.
    std::optional<std::filesystem::path> directory;
};

class FilePanels {
  public:
    virtual ~FilePanels() = default;
    // The existing file the user chose, or nothing when they cancelled. Main thread.
    virtual std::optional<std::filesystem::path> chooseFileToOpen(
        const FilePanelRequest& request) = 0;
    // The file to write that the user named (it may exist; the panel asked about replacing it),
    // or nothing when they cancelled. Main thread.
    virtual std::optional<std::filesystem::path> chooseFileToSave(
        const FilePanelRequest& request) = 0;
};

}  // namespace tavo::fe

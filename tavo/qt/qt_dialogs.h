#pragma once
// Alerts, file panels and word dialogs as Qt dialogs over a parent window.
#include <QPointer>
#include <QWidget>

#include "core/dictionary_manager_model.h"
#include "platform/alerts.h"

namespace tavo::fe {

class QtAlerts final : public Alerts {
  public:
    // Dialogs are centred on `parent`'s window while it exists.
    void setParent(QWidget* parent) { parent_ = parent; }
    int run(const Alert& alert) override;

  private:
    QPointer<QWidget> parent_;
};

class QtFilePanels final : public FilePanels {
  public:
    void setParent(QWidget* parent) { parent_ = parent; }
    std::optional<std::filesystem::path> chooseFileToOpen(const FilePanelRequest& request) override;
    std::optional<std::filesystem::path> chooseFileToSave(const FilePanelRequest& request) override;

  private:
    QPointer<QWidget> parent_;
};

class QtWordDialogs final : public WordDialogs {
  public:
    void setParent(QWidget* parent) { parent_ = parent; }
    std::optional<std::array<std::string, 3>> run(const WordDialogRequest& request) override;

  private:
    QPointer<QWidget> parent_;
};

inline QString qstr(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

}  // namespace tavo::fe

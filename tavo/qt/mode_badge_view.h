#pragma once
// The mode badge on screen: a square tool window drawing "中" or "EN"; the core's ModeIndicator
// decides its size, place and fade.
#include <QWidget>
#include <memory>

#include "platform/mode_badge.h"

namespace tavo::fe {

class ModeBadgeWidget final : public QWidget {
  public:
    explicit ModeBadgeWidget(int side);
    void setContent(QString text, bool english, double fontSize);
    const QString& text() const { return text_; }
    double fontSize() const { return fontSize_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    bool english_ = false;
    double fontSize_ = 42;
    bool translucent_;
};

class ModeBadgeView final : public ModeBadge {
  public:
    ModeBadgeView();
    ~ModeBadgeView() override;

    void ensurePanel(double side) override;
    void setContent(const std::string& text, bool english, double fontSize) override;
    void setAlpha(double alpha) override;
    void moveTo(double x, double y) override;
    bool isVisible() const override;
    void show() override;
    void hide() override;

    // The current panel; null before the first ensurePanel.
    ModeBadgeWidget* widget() { return widget_.get(); }

  private:
    std::unique_ptr<ModeBadgeWidget> widget_;
};

}  // namespace tavo::fe

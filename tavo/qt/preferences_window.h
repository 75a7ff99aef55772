#pragma once
// The preferences window: three tabs of controls built from the model's tables; each change is
// handed to the model, which writes the preference.
#include <QWidget>
#include <functional>

#include "core/preferences_window_model.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace tavo::fe {

class PreferencesWindow final : public QWidget {
    Q_OBJECT
  public:
    // `openDictionaryManager` runs for "打开词库管理工具…". The model must outlive the window.
    PreferencesWindow(PreferencesWindowModel& model, std::function<void()> openDictionaryManager);

    // Controls by the key they write, for the host and the tests.
    QCheckBox* checkbox(std::string_view key) const;
    QSlider* slider(std::string_view key) const;
    QButtonGroup* segments(std::string_view key) const;
    QLabel* valueLabel(std::string_view key) const;

  private:
    QWidget* makeGeneralTab();
    QWidget* makeCandidateTab();
    QWidget* makeDictionaryTab();
    QCheckBox* addCheckbox(QVBoxLayout* layout, const CheckboxSpec& spec,
                           std::function<void(bool)> changed);
    // A slider over the key's range, up to `max`.
    QWidget* sliderRow(std::string_view label, const PreferenceKey& key, int max, int value,
                       QString valueText, std::function<QString(int)> changed,
                       std::string_view suffix = {});
    QWidget* segmentRow(std::string_view label, std::string_view key,
                        const std::vector<std::string_view>& titles, int selected,
                        std::function<void(int)> changed);
    void updateCorrectionDetailEnabled();
    void updateShiftIntervalEnabled();
    void updateFuzzyPairsEnabled();

    PreferencesWindowModel& model_;
    std::function<void()> openDictionaryManager_;
    std::vector<QCheckBox*> fuzzySubCheckboxes_;
    QComboBox* shuangpinLayout_ = nullptr;
};

}  // namespace tavo::fe

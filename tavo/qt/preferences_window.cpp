/*
 * Builds the preferences window's three tabs from the prefsui and prefkey tables and hands every
 * user change to PreferencesWindowModel, which writes the preference. Each control gets an object
 * name equal to the key it writes, and a slider's reading label gets that name plus ".value". The
 * public lookups and the enable-state updaters find controls by those names through findChild, so
 * the names and the tables must agree. Controls take their initial values from the model before
 * their signals are connected, so building the window writes nothing back. Some handlers call an
 * update function afterwards to enable or disable the controls that depend on that setting.
 */
#include "qt/preferences_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

#include "qt/qt_dialogs.h"

namespace tavo::fe {

namespace {

// The window offers fewer corrections than a hand-edited file may ask for.
constexpr int kMaxCorrectionsShown = 10;

// Object names are made from keys here, and the same conversion is used when looking them up, so
// the two always match.
QString key(std::string_view k) {
    return qstr(k);
}

// An explanatory caption: word-wrapped, a fixed pixel size (11 unless given), drawn in the
// placeholder colour so it reads as secondary text.
QLabel* note(std::string_view text, int pixelSize = 11) {
    auto* label = new QLabel(qstr(text));
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The group box takes the layout, and with it the widgets already added to that layout.
QGroupBox* box(std::string_view title, QLayout* content) {
    auto* group = new QGroupBox(qstr(title));
    content->setContentsMargins(12, 12, 12, 12);
    group->setLayout(content);
    return group;
}

// A tab's boxes at their natural heights: a tab that holds more than the window's fixed height
// scrolls instead of squeezing its rows over each other.
QWidget* tabPage(std::initializer_list<QWidget*> boxes) {
    // A trailing stretch keeps the boxes at the top. Turning off horizontal scrolling and making
    // the page resizable means only vertical scrolling can appear.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(12);
    for (QWidget* b : boxes) layout->addWidget(b);
    layout->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    return scroll;
}

// A monospace hint with a 56-pixel minimum width keeps the row's slider from shifting as the shown
// number changes length.
QLabel* valueLabelFor(QString text) {
    auto* label = new QLabel(text);
    QFont f = label->font();
    f.setPixelSize(12);
    f.setStyleHint(QFont::Monospace);
    label->setFont(f);
    label->setMinimumWidth(56);
    return label;
}

}  // namespace

PreferencesWindow::PreferencesWindow(PreferencesWindowModel& model,
                                     std::function<void()> openDictionaryManager)
    : model_(model), openDictionaryManager_(std::move(openDictionaryManager)) {
    setWindowTitle(qstr(prefsui::windowTitle));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    setFixedSize(int(prefsui::windowWidth), int(prefsui::windowHeight));
    auto* tabs = new QTabWidget;
    tabs->setDocumentMode(true);
    // Pages are paired by index with prefsui::tabs, which gives each its object name and tab
    // label, so this order must follow the table's order.
    QWidget* pages[] = {makeGeneralTab(), makeCandidateTab(), makeDictionaryTab()};
    for (std::size_t i = 0; i < prefsui::tabs.size(); ++i) {
        pages[i]->setObjectName(qstr(prefsui::tabs[i].identifier));
        tabs->addTab(pages[i], qstr(prefsui::tabs[i].label));
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->addWidget(tabs);
    // These run only after all tabs exist, because they find their controls by object name.
    updateCorrectionDetailEnabled();
    updateShiftIntervalEnabled();
    updateFuzzyPairsEnabled();
    checkbox(prefsui::chinesePunctuation.key)->setFocus();
    // The platform's close shortcut closes the window, since it has no menu bar that would provide
    // one.
    new QShortcut(QKeySequence::Close, this, [this] { close(); });
}

// Each lookup returns null when no control of that type carries the name.
QCheckBox* PreferencesWindow::checkbox(std::string_view k) const {
    return findChild<QCheckBox*>(key(k));
}
QSlider* PreferencesWindow::slider(std::string_view k) const {
    return findChild<QSlider*>(key(k));
}
QButtonGroup* PreferencesWindow::segments(std::string_view k) const {
    return findChild<QButtonGroup*>(key(k));
}
QLabel* PreferencesWindow::valueLabel(std::string_view k) const {
    // The suffix matches the one sliderRow gives the value label.
    return findChild<QLabel*>(key(k) + ".value");
}

QCheckBox* PreferencesWindow::addCheckbox(QVBoxLayout* layout, const CheckboxSpec& spec,
                                          std::function<void(bool)> changed) {
    auto* box = new QCheckBox(qstr(spec.text));
    box->setObjectName(key(spec.key));
    // The state is set before `toggled` is connected, so this initial value is never sent back to
    // the model.
    box->setChecked(model_.checkbox(spec.key));
    connect(box, &QCheckBox::toggled, this, std::move(changed));
    layout->addWidget(box);
    return box;
}

QWidget* PreferencesWindow::sliderRow(std::string_view label, const PreferenceKey& k, int max,
                                      int value, QString valueText,
                                      std::function<QString(int)> changed,
                                      std::string_view suffix) {
    // The lower bound comes from the key, but the upper bound is the caller's `max`. This lets a
    // slider show less than the key allows.
    const int min = int(k.min);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new QLabel(qstr(label)));
    auto* s = new QSlider(Qt::Horizontal);
    s->setObjectName(key(k));
    s->setRange(min, max);
    // A minimum of 200 or more marks the interval-style slider that moves in hundreds. All other
    // sliders step by 1.
    s->setSingleStep(min >= 200 ? 100 : 1);
    s->setPageStep(min >= 200 ? 100 : 1);
    s->setTickInterval(min >= 200 ? 100 : 1);
    s->setTickPosition(QSlider::TicksBelow);
    // Like the checkboxes, the value is set before the handler is connected.
    s->setValue(value);
    auto* valueLabel = valueLabelFor(valueText);
    valueLabel->setObjectName(key(k) + ".value");
    // An off-tick value is snapped to the nearest hundred. The setValue call fires this handler
    // again with the snapped value, which then updates the model and the label. For example, 1260
    // becomes 1310 / 100 * 100 = 1300, and 1240 becomes 1200. The early return keeps the off-tick
    // value from ever reaching `changed`.
    connect(s, &QSlider::valueChanged, this, [s, valueLabel, changed = std::move(changed)](int v) {
        // Tick marks only: the interval slider moves in steps of 100.
        if (s->minimum() >= 200 && v % 100 != 0) {
            s->setValue((v + 50) / 100 * 100);
            return;
        }
        // `changed` both forwards the value and returns the text for the reading label, so label
        // formatting lives with the caller.
        valueLabel->setText(changed(v));
    });
    layout->addWidget(s, 1);
    layout->addWidget(valueLabel);
    if (!suffix.empty()) {
        auto* tail = new QLabel(qstr(suffix));
        QFont f = tail->font();
        f.setPixelSize(12);
        tail->setFont(f);
        layout->addWidget(tail);
    }
    return row;
}

QWidget* PreferencesWindow::segmentRow(std::string_view label, std::string_view k,
                                       const std::vector<std::string_view>& titles, int selected,
                                       std::function<void(int)> changed) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new QLabel(qstr(label)));
    // The group is parented to the row, so it shares the row's lifetime even though it is not a
    // widget. Each button's id is its index in `titles`.
    auto* group = new QButtonGroup(row);
    group->setObjectName(key(k));
    group->setExclusive(true);
    auto* segmentsLayout = new QHBoxLayout;
    segmentsLayout->setSpacing(0);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto* button = new QToolButton;
        button->setText(qstr(titles[i]));
        button->setCheckable(true);
        // A `selected` outside 0..titles.size()-1 leaves every segment unchecked.
        button->setChecked(int(i) == selected);
        button->setMinimumWidth(56);  // equal segment widths
        group->addButton(button, int(i));
        segmentsLayout->addWidget(button);
    }
    // idClicked passes the clicked button's id, which is its index, and fires only on clicks, not
    // on the setChecked calls above.
    connect(group, &QButtonGroup::idClicked, this, std::move(changed));
    layout->addLayout(segmentsLayout);
    layout->addStretch(1);
    return row;
}

QWidget* PreferencesWindow::makeGeneralTab() {
    auto* habits = new QVBoxLayout;
    habits->setSpacing(12);
    // Makes a handler that only forwards the checkbox state under `k`. Handlers that also refresh
    // dependent controls are written out in full.
    auto plain = [this](std::string_view k) {
        return [this, k](bool on) { model_.checkboxChanged(k, on); };
    };
    addCheckbox(habits, prefsui::chinesePunctuation, plain(prefsui::chinesePunctuation.key));
    addCheckbox(habits, prefsui::learnInputHabits, plain(prefsui::learnInputHabits.key));
    // The keyboard and phonetic correction checkboxes and the corrections slider depend on this
    // one, so they are refreshed after every change.
    addCheckbox(habits, prefsui::smartCorrection, [this](bool on) {
        model_.checkboxChanged(prefsui::smartCorrection.key, on);
        updateCorrectionDetailEnabled();
    });
    addCheckbox(habits, prefsui::keyboardCorrection, plain(prefsui::keyboardCorrection.key));
    addCheckbox(habits, prefsui::phoneticCorrection, plain(prefsui::phoneticCorrection.key));
    int maxCorrections = model_.maxCorrections();
    // The slider stops at kMaxCorrectionsShown (10), even when the key's own maximum or a
    // hand-edited value is higher.
    habits->addWidget(sliderRow(prefsui::maxCorrectionsLabel, prefkey::maxCorrections,
                                kMaxCorrectionsShown, maxCorrections,
                                QString::number(maxCorrections), [this](int v) {
                                    model_.sliderChanged(prefkey::maxCorrections, v);
                                    return QString::number(v);
                                }));
    habits->addWidget(note(prefsui::maxCorrectionsNote));
    habits->addWidget(sliderRow(prefsui::pageSizeLabel, prefkey::candidatePageSize,
                                int(prefkey::candidatePageSize.max), model_.pageSize(),
                                QString::number(model_.pageSize()), [this](int v) {
                                    model_.sliderChanged(prefkey::candidatePageSize, v);
                                    return QString::number(v);
                                }));
    // This row's reading comes from solidifyText rather than the bare number, and it has a suffix
    // after the value.
    habits->addWidget(sliderRow(
        prefsui::solidifyLabel, prefkey::autoSolidifyThreshold,
        int(prefkey::autoSolidifyThreshold.max), model_.autoSolidify(),
        qstr(PreferencesWindowModel::solidifyText(model_.autoSolidify())),
        [this](int v) {
            model_.sliderChanged(prefkey::autoSolidifyThreshold, v);
            return qstr(PreferencesWindowModel::solidifyText(v));
        },
        prefsui::solidifySuffix));
    habits->addWidget(note(prefsui::shortcutsNote));

    auto* appearance = new QVBoxLayout;
    appearance->setSpacing(10);
    appearance->addWidget(
        segmentRow(prefsui::appearanceLabel, prefkey::appearance,
                   {prefsui::appearanceSegments.begin(), prefsui::appearanceSegments.end()},
                   model_.appearanceSegment(), [this](int i) { model_.appearanceChanged(i); }));
    appearance->addWidget(note(prefsui::appearanceNote));
    appearance->addWidget(segmentRow(
        prefsui::chineseOutputLabel, prefkey::chineseOutput,
        {prefsui::chineseOutputSegments.begin(), prefsui::chineseOutputSegments.end()},
        model_.chineseOutputSegment(), [this](int i) { model_.chineseOutputChanged(i); }));
    appearance->addWidget(note(prefsui::chineseOutputNote));

    auto* modeSwitch = new QVBoxLayout;
    modeSwitch->setSpacing(8);
    modeSwitch->addWidget(
        segmentRow(prefsui::shiftModeLabel, prefkey::shiftToggleMode,
                   {prefsui::shiftModeSegments.begin(), prefsui::shiftModeSegments.end()},
                   model_.shiftModeSegment(), [this](int i) {
                       // The interval slider is enabled or disabled by the model's view of the new
                       // mode.
                       model_.shiftToggleModeChanged(i);
                       updateShiftIntervalEnabled();
                   }));
    modeSwitch->addWidget(sliderRow(
        prefsui::shiftIntervalLabel, prefkey::shiftDoubleClickInterval,
        int(prefkey::shiftDoubleClickInterval.max), model_.shiftInterval(),
        qstr(PreferencesWindowModel::intervalText(model_.shiftInterval())), [this](int v) {
            model_.sliderChanged(prefkey::shiftDoubleClickInterval, v);
            return qstr(PreferencesWindowModel::intervalText(v));
        }));
    modeSwitch->addWidget(note(prefsui::shiftIntervalNote));
    addCheckbox(modeSwitch, prefsui::capslockToggle, plain(prefsui::capslockToggle.key));
    modeSwitch->addWidget(segmentRow(
        prefsui::indicatorSizeLabel, prefkey::modeIndicatorSize,
        {prefsui::indicatorSizeSegments.begin(), prefsui::indicatorSizeSegments.end()},
        model_.indicatorSizeSegment(), [this](int i) { model_.modeIndicatorSizeChanged(i); }));
    modeSwitch->addWidget(segmentRow(
        prefsui::indicatorPositionLabel, prefkey::modeIndicatorPosition,
        {prefsui::indicatorPositionSegments.begin(), prefsui::indicatorPositionSegments.end()},
        model_.indicatorPositionSegment(),
        [this](int i) { model_.modeIndicatorPositionChanged(i); }));

    return tabPage({box(prefsui::habitsBox, habits), box(prefsui::appearanceBox, appearance),
                    box(prefsui::modeSwitchBox, modeSwitch)});
}

QWidget* PreferencesWindow::makeCandidateTab() {
    auto* fuzzy = new QVBoxLayout;
    fuzzy->setSpacing(12);
    // The master checkbox enables the pair checkboxes collected below, through
    // updateFuzzyPairsEnabled.
    addCheckbox(fuzzy, prefsui::fuzzyMaster, [this](bool on) {
        model_.fuzzyCheckboxChanged(prefsui::fuzzyMaster.tag, on);
        updateFuzzyPairsEnabled();
    });
    auto* columns = new QHBoxLayout;
    columns->setSpacing(24);
    for (int c = 0; c < 2; ++c) {
        auto* column = new QVBoxLayout;
        column->setSpacing(8);
        for (int i = 0; i < 4; ++i) {
            // Two columns of four read fuzzyPairs in order. Column c, row i is entry c * 4 + i, so
            // the second column's third box is entry 6.
            const CheckboxSpec& spec = prefsui::fuzzyPairs[std::size_t(c * 4 + i)];
            fuzzySubCheckboxes_.push_back(addCheckbox(
                column, spec,
                [this, tag = spec.tag](bool on) { model_.fuzzyCheckboxChanged(tag, on); }));
        }
        columns->addLayout(column);
    }
    columns->addStretch(1);
    fuzzy->addLayout(columns);

    auto* shuangpin = new QVBoxLayout;
    shuangpin->setSpacing(8);
    addCheckbox(shuangpin, prefsui::shuangpinEnabled, [this](bool on) {
        model_.checkboxChanged(prefsui::shuangpinEnabled.key, on);
        // shuangpinLayout_ is assigned a few lines below, before any toggle can fire. The model,
        // not `on`, decides whether the combo box is usable.
        shuangpinLayout_->setEnabled(model_.shuangpinLayoutEnabled());
    });
    auto* layoutRow = new QHBoxLayout;
    layoutRow->addWidget(new QLabel(qstr(prefsui::shuangpinLayoutLabel)));
    shuangpinLayout_ = new QComboBox;
    shuangpinLayout_->setObjectName(key(prefkey::shuangpinLayout));
    for (const std::string& title : PreferencesWindowModel::shuangpinLayoutTitles()) {
        shuangpinLayout_->addItem(QString::fromStdString(title));
    }
    // The index is set before currentIndexChanged is connected, so the starting layout is not
    // written back.
    shuangpinLayout_->setCurrentIndex(model_.shuangpinLayoutIndex());
    shuangpinLayout_->setEnabled(model_.shuangpinLayoutEnabled());
    layoutRow->addWidget(shuangpinLayout_);
    layoutRow->addStretch(1);
    shuangpin->addLayout(layoutRow);
    QLabel* hint = note(model_.shuangpinHint());
    // The hint has no key of its own, so it gets a fixed object name to be found by.
    hint->setObjectName("tavo.shuangpinHint");
    shuangpin->addWidget(hint);
    connect(shuangpinLayout_, &QComboBox::currentIndexChanged, this, [this, hint](int i) {
        model_.shuangpinLayoutChanged(i);
        // The hint text depends on the chosen layout, so it is read back from the model after
        // every change.
        hint->setText(QString::fromStdString(model_.shuangpinHint()));
    });

    auto* jianpin = new QVBoxLayout;
    addCheckbox(jianpin, prefsui::jianpinMerge,
                [this](bool on) { model_.fuzzyCheckboxChanged(prefsui::jianpinMerge.tag, on); });

    auto* pageTurn = new QVBoxLayout;
    pageTurn->setSpacing(8);
    for (const CheckboxSpec& spec : prefsui::pageTurn) {
        // Page-turn options are written by tag through their own model call, not by key.
        addCheckbox(pageTurn, spec,
                    [this, tag = spec.tag](bool on) { model_.pageTurnCheckboxChanged(tag, on); });
    }
    return tabPage({box(prefsui::fuzzyBox, fuzzy), box(prefsui::shuangpinBox, shuangpin),
                    box(prefsui::jianpinBox, jianpin), box(prefsui::pageTurnBox, pageTurn)});
}

QWidget* PreferencesWindow::makeDictionaryTab() {
    auto* user = new QVBoxLayout;
    user->setSpacing(16);
    user->addWidget(note(prefsui::userDictNote, 12));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // `buttons` is captured by reference, which is valid only while this function runs. Every call
    // is made here.
    auto addButton = [&](std::string_view title, std::function<void()> action) {
        auto* b = new QPushButton(qstr(title));
        connect(b, &QPushButton::clicked, this, std::move(action));
        buttons->addWidget(b);
    };
    addButton(prefsui::openDictionaryManagerButton, [this] {
        // An empty callback makes the button do nothing.
        if (openDictionaryManager_) openDictionaryManager_();
    });
    addButton(prefsui::exportButton, [this] { model_.exportUserDict(); });
    addButton(prefsui::importButton, [this] { model_.importUserDict(); });
    buttons->addStretch(1);
    user->addLayout(buttons);

    auto* advanced = new QVBoxLayout;
    advanced->setSpacing(12);
    advanced->addWidget(note(prefsui::advancedNote, 12));
    auto* reset = new QPushButton(qstr(prefsui::resetCursorButton));
    connect(reset, &QPushButton::clicked, this, [this] { model_.resetCursorDetection(); });
    auto* resetRow = new QHBoxLayout;
    resetRow->addWidget(reset);
    resetRow->addStretch(1);
    advanced->addLayout(resetRow);
    addCheckbox(advanced, prefsui::recordTypedText,
                [this](bool on) { model_.checkboxChanged(prefsui::recordTypedText.key, on); });
    return tabPage({box(prefsui::userDictBox, user), box(prefsui::advancedBox, advanced)});
}

// These updaters dereference the lookup result unchecked, so the named controls must exist when
// they run.
void PreferencesWindow::updateCorrectionDetailEnabled() {
    bool on = model_.correctionDetailEnabled();
    checkbox(prefsui::keyboardCorrection.key)->setEnabled(on);
    checkbox(prefsui::phoneticCorrection.key)->setEnabled(on);
    slider(prefkey::maxCorrections)->setEnabled(on);
}

void PreferencesWindow::updateShiftIntervalEnabled() {
    bool on = model_.shiftIntervalEnabled();
    slider(prefkey::shiftDoubleClickInterval)->setEnabled(on);
    // The reading label is greyed with the slider, because a label's text does not fade when a
    // neighbouring slider is disabled.
    valueLabel(prefkey::shiftDoubleClickInterval)
        ->setForegroundRole(on ? QPalette::WindowText : QPalette::PlaceholderText);
}

void PreferencesWindow::updateFuzzyPairsEnabled() {
    bool on = model_.fuzzyPairsEnabled();
    // Only the eight pair checkboxes are collected here. The master checkbox itself stays enabled.
    for (QCheckBox* box : fuzzySubCheckboxes_) box->setEnabled(on);
}

}  // namespace tavo::fe

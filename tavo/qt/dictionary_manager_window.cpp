/*
 * Builds the window once in the constructor, with each control forwarding a user action to
 * DictionaryManagerModel. After each action, refresh reads back everything shown: the table rows
 * through WordTableModel, the labels, the combo choices and which buttons are enabled or visible.
 * run and runOnRow pair an action with that refresh. The window frame is restored from the model
 * at construction and saved to it whenever the window hides.
 */
#include "qt/dictionary_manager_window.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "qt/qt_dialogs.h"

namespace tavo::fe {

// Columns are copied inside the reset so views get the new columns together with the new rows.
// data and headerData read this copy, not the model, so they stay consistent with each other
// between resets.
void WordTableModel::reset() {
    beginResetModel();
    columns_ = model_.columns();
    endResetModel();
}

// A flat table: any valid parent has no children.
int WordTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : model_.rowCount();
}

int WordTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant WordTableModel::data(const QModelIndex& index, int role) const {
    // Only display text is supplied. The column's identifier chooses which of the row's cells the
    // model returns.
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return qstr(model_.cellText(index.row(), columns_[std::size_t(index.column())].identifier));
}

QVariant WordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Sections outside the copied columns, vertical headers and other roles get an empty value.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= int(columns_.size())) {
        return {};
    }
    return qstr(columns_[std::size_t(section)].title);
}

namespace {

// Small secondary-text label: 11 pixel font, placeholder colour, the given horizontal alignment,
// always vertically centred.
QLabel* smallLabel(int alignment = Qt::AlignLeft) {
    auto* label = new QLabel;
    QFont f = label->font();
    f.setPixelSize(11);
    label->setFont(f);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setAlignment(Qt::Alignment(alignment) | Qt::AlignVCenter);
    return label;
}

QHBoxLayout* row(int spacing) {
    auto* layout = new QHBoxLayout;
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

DictionaryManagerWindow::DictionaryManagerWindow(DictionaryManagerModel& model)
    : model_(model), rows_(model) {
    setWindowTitle(qstr(dictui::windowTitle));
    setMinimumSize(int(dictui::minimumWidth), int(dictui::minimumHeight));
    std::optional<std::string> frame = model_.savedWindowFrame();
    // Falls back to the default size when no frame was saved or when the saved bytes cannot be
    // restored.
    if (!frame || !restoreGeometry(QByteArray::fromStdString(*frame))) {
        resize(int(dictui::defaultWidth), int(dictui::defaultHeight));
    }

    // 1. Scope and search.
    auto* top = row(12);
    // Each button's id is its segment index, and that index is compared with the model's scope as
    // an int, so the order of scopeSegments must match the scope values.
    scope_ = new QButtonGroup(this);
    scope_->setExclusive(true);
    auto* segments = row(0);
    for (std::size_t i = 0; i < dictui::scopeSegments.size(); ++i) {
        auto* b = new QToolButton;
        b->setText(qstr(dictui::scopeSegments[i]));
        b->setCheckable(true);
        b->setChecked(int(i) == int(model_.scope()));
        scope_->addButton(b, int(i));
        segments->addWidget(b);
    }
    connect(scope_, &QButtonGroup::idClicked, this, [this](int id) {
        model_.scopeChanged(id);
        refresh();
    });
    top->addLayout(segments);
    search_ = new QLineEdit;
    search_->setFixedWidth(240);
    search_->setPlaceholderText(qstr(dictui::searchPlaceholder));
    search_->setClearButtonEnabled(true);
    // textEdited fires only on user edits, not on setText, so refresh writing the model's text
    // back cannot call searchChanged again.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.searchChanged(text.toStdString());
        refresh();
    });
    top->addWidget(search_);
    top->addStretch(1);

    // 2. Actions.
    auto* actions = row(12);
    // Tab-only focus keeps a click from pulling focus off the table, so the selected row stays
    // usable by Edit and Delete. Connecting with this as context drops the connection with the
    // window.
    auto makeButton = [this](const ButtonSpec& spec, auto handler) {
        auto* b = new QPushButton(qstr(spec.title));
        b->setToolTip(qstr(spec.toolTip));
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    auto* editing = row(6);
    editing->addWidget(
        makeButton(dictui::addButton, [this] { run(&DictionaryManagerModel::addEntry); }));
    editing->addWidget(
        makeButton(dictui::editButton, [this] { runOnRow(&DictionaryManagerModel::editEntry); }));
    editing->addWidget(makeButton(dictui::deleteButton,
                                  [this] { runOnRow(&DictionaryManagerModel::deleteEntry); }));
    actions->addLayout(editing);
    actions->addStretch(1);
    actions->addSpacing(20);
    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::VLine);
    actions->addWidget(separator);
    auto* files = row(6);
    files->addWidget(
        makeButton(dictui::importButton, [this] { run(&DictionaryManagerModel::importEntries); }));
    files->addWidget(
        makeButton(dictui::exportButton, [this] { run(&DictionaryManagerModel::exportEntries); }));
    // Kept in members because refresh shows or hides these two buttons.
    projectImport_ = makeButton(dictui::projectImportButton,
                                [this] { run(&DictionaryManagerModel::importFromProjectFile); });
    files->addWidget(projectImport_);
    clean_ = makeButton(dictui::cleanButton,
                        [this] { run(&DictionaryManagerModel::cleanupSingleChars); });
    files->addWidget(clean_);
    actions->addLayout(files);

    // 3. What this scope is.
    info_ = smallLabel();
    info_->setWordWrap(true);

    // 4. Sort, page size, paging.
    auto* paging = row(8);
    paging->addWidget(new QLabel(qstr(dictui::sortLabel)));
    sort_ = new QComboBox;
    for (std::string_view item : dictui::sortItems) sort_->addItem(qstr(item));
    // activated fires only on a user choice, so setCurrentIndex in refresh does not call back into
    // the model.
    connect(sort_, &QComboBox::activated, this, [this](int index) {
        model_.sortChanged(index);
        refresh();
    });
    paging->addWidget(sort_);
    paging->addWidget(new QLabel(qstr(dictui::pageSizeLabel)));
    pageSize_ = new QComboBox;
    for (int size : dictui::pageSizes) pageSize_->addItem(QString::number(size));
    connect(pageSize_, &QComboBox::activated, this, [this](int index) {
        model_.pageSizeChanged(index);
        refresh();
    });
    paging->addWidget(pageSize_);
    paging->addStretch(1);
    auto* pager = row(6);
    prev_ = new QPushButton(qstr(dictui::prevPage));
    prev_->setFixedWidth(32);
    connect(prev_, &QPushButton::clicked, this,
            [this] { run(&DictionaryManagerModel::goPrevPage); });
    pageLabel_ = new QLabel;
    pageLabel_->setAlignment(Qt::AlignCenter);
    next_ = new QPushButton(qstr(dictui::nextPage));
    next_->setFixedWidth(32);
    connect(next_, &QPushButton::clicked, this,
            [this] { run(&DictionaryManagerModel::goNextPage); });
    pager->addWidget(prev_);
    pager->addWidget(pageLabel_);
    pager->addWidget(next_);
    paging->addLayout(pager);

    // 5. The words.
    table_ = new QTableView;
    table_->setModel(&rows_);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells are read-only. Edits go through editEntry via the button, a double-click or the
    // model's own dialog.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setMinimumSectionSize(int(dictui::columnMinimumWidth));
    table_->horizontalHeader()->setMaximumSectionSize(int(dictui::columnMaximumWidth));
    table_->horizontalHeader()->setStretchLastSection(true);
    connect(table_, &QTableView::doubleClicked, this,
            [this] { runOnRow(&DictionaryManagerModel::editEntry); });

    // 6. Status and source.
    auto* bottom = row(12);
    status_ = smallLabel();
    sourcePath_ = smallLabel(Qt::AlignRight);
    bottom->addWidget(status_, 1);
    bottom->addWidget(sourcePath_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addSpacing(10);
    layout->addLayout(actions);
    layout->addSpacing(8);
    layout->addWidget(info_);
    layout->addSpacing(8);
    layout->addLayout(paging);
    layout->addSpacing(8);
    layout->addWidget(table_, 1);
    layout->addSpacing(10);
    layout->addLayout(bottom);

    // The keyboard's way to the common actions and to closing the window.
    new QShortcut(QKeySequence::New, this, [this] { run(&DictionaryManagerModel::addEntry); });
    new QShortcut(QKeySequence::Delete, table_,
                  [this] { runOnRow(&DictionaryManagerModel::deleteEntry); });
    new QShortcut(QKeySequence::Close, this, [this] { close(); });
    // Brings every control in line with the model before the window is first shown.
    refresh();
}

// Returns the first child push button whose text equals the title, or null when none does.
QPushButton* DictionaryManagerWindow::button(std::string_view title) const {
    for (QPushButton* b : findChildren<QPushButton*>()) {
        if (b->text() == qstr(title)) return b;
    }
    return nullptr;
}

void DictionaryManagerWindow::refresh() {
    // Resets the rows first so the widths below apply to the new column set, one width per column
    // spec.
    rows_.reset();
    const std::vector<ColumnSpec> columns = model_.columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        table_->setColumnWidth(int(i), int(columns[i].width));
    }
    // When the scope has no matching button, the check state is left as it was.
    if (QAbstractButton* b = scope_->button(int(model_.scope()))) b->setChecked(true);
    // Leaves the field alone when it already matches the model, so it is not rewritten while the
    // user types.
    if (search_->text().toStdString() != model_.searchText()) {
        search_->setText(qstr(model_.searchText()));
    }
    sort_->setCurrentIndex(int(model_.sortKey()));
    // The combo items were added in the same order as dictui::pageSizes, so the position found is
    // the combo index. A page size equal to the second entry selects index 1.
    auto size = std::find(dictui::pageSizes.begin(), dictui::pageSizes.end(), model_.pageSize());
    pageSize_->setCurrentIndex(int(size - dictui::pageSizes.begin()));
    info_->setText(qstr(model_.infoText()));
    status_->setText(qstr(model_.statusText()));
    sourcePath_->setText(qstr(model_.sourcePathText()));
    pageLabel_->setText(qstr(model_.pageLabel()));
    prev_->setEnabled(model_.prevPageEnabled());
    next_->setEnabled(model_.nextPageEnabled());
    projectImport_->setVisible(model_.projectImportVisible());
    clean_->setVisible(model_.cleanVisible());
}

// Gives -1 when no row is selected. That value goes to the model's row actions as it is.
int DictionaryManagerWindow::selectedRow() const {
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

// A pointer to a member function lets every parameterless action share one call-then-refresh path.
void DictionaryManagerWindow::run(void (DictionaryManagerModel::*action)()) {
    (model_.*action)();
    refresh();
}

void DictionaryManagerWindow::runOnRow(void (DictionaryManagerModel::*action)(int)) {
    (model_.*action)(selectedRow());
    refresh();
}

// Saving here covers hide(), closing by the user and the Close shortcut, since each of them hides
// the window.
void DictionaryManagerWindow::hideEvent(QHideEvent* event) {
    // Hidden by the program as well as closed by the user: either way the frame is kept.
    model_.saveWindowFrame(saveGeometry().toStdString());
    QWidget::hideEvent(event);
}

}  // namespace tavo::fe

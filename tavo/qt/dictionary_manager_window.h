#pragma once
// The dictionary manager window: shows what the model holds and forwards each action to it,
// then shows the model again.
#include <QAbstractTableModel>
#include <QWidget>

#include "core/dictionary_manager_model.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace tavo::fe {

// The rows of the current page, read from the model.
class WordTableModel final : public QAbstractTableModel {
  public:
    explicit WordTableModel(const DictionaryManagerModel& model) : model_(model) {}
    void reset();
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    const DictionaryManagerModel& model_;
    std::vector<ColumnSpec> columns_;
};

class DictionaryManagerWindow final : public QWidget {
    Q_OBJECT
  public:
    // The model must outlive the window.
    explicit DictionaryManagerWindow(DictionaryManagerModel& model);

    // Shows the model's state: rows, labels, enabled and visible controls.
    void refresh();

    QTableView* table() const { return table_; }
    QLineEdit* searchField() const { return search_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* pageLabel() const { return pageLabel_; }
    QButtonGroup* scopeControl() const { return scope_; }
    // A toolbar button by its title.
    QPushButton* button(std::string_view title) const;

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    int selectedRow() const;
    void run(void (DictionaryManagerModel::*action)());
    void runOnRow(void (DictionaryManagerModel::*action)(int));

    DictionaryManagerModel& model_;
    WordTableModel rows_;
    QButtonGroup* scope_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* info_ = nullptr;
    QComboBox* sort_ = nullptr;
    QComboBox* pageSize_ = nullptr;
    QPushButton* prev_ = nullptr;
    QPushButton* next_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* sourcePath_ = nullptr;
    QPushButton* projectImport_ = nullptr;
    QPushButton* clean_ = nullptr;
};

}  // namespace tavo::fe

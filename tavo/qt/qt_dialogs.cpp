/*
 * Implements the alert, file-panel and word-dialog interfaces as modal Qt dialogs over an optional
 * parent. Each parent is held in a QPointer, so one that is destroyed turns into no parent. Every
 * call blocks until its dialog closes, then maps the answer back to standard types: a button
 * index, an optional path or an optional triple of texts.
 */
#include "qt/qt_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo::fe {

// Returns the clicked button's index; 0 when the alert has no buttons; -1 when the box closes
// through a button that is not one of ours.
int QtAlerts::run(const Alert& alert) {
    QMessageBox box(parent_);
    box.setIcon(alert.style == AlertStyle::critical  ? QMessageBox::Critical
                : alert.style == AlertStyle::warning ? QMessageBox::Warning
                                                     : QMessageBox::Information);
    box.setText(qstr(alert.message));
    box.setInformativeText(qstr(alert.informativeText));
    std::vector<QAbstractButton*> buttons;
    // The first button takes the accept role and the rest reject. For example, with {"Save",
    // "Cancel"}, clicking Cancel returns 1.
    for (const std::string& title : alert.buttons) {
        // Every button answers with its index; the roles only order them the platform's way.
        buttons.push_back(box.addButton(
            qstr(title), buttons.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    }
    // The first button is the default, the one Return presses.
    if (!buttons.empty()) box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    box.exec();
    if (buttons.empty()) return 0;
    auto it = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return it == buttons.end() ? -1 : int(it - buttons.begin());
}

namespace {
// With extensions {"txt", "csv"} the filter is "(*.txt *.csv)"; with none it is empty, and the
// dialog filters nothing.
QString nameFilter(const FilePanelRequest& request) {
    if (request.extensions.empty()) return {};
    QStringList patterns;
    for (const std::string& ext : request.extensions) patterns << "*." + qstr(ext);
    return "(" + patterns.join(' ') + ")";
}
}  // namespace

std::optional<std::filesystem::path> QtFilePanels::chooseFileToOpen(
    const FilePanelRequest& request) {
    // Without a directory the start directory is empty, and the dialog chooses its own.
    QString dir =
        request.directory ? QString::fromStdString(request.directory->string()) : QString();
    QString file =
        QFileDialog::getOpenFileName(parent_, qstr(request.title), dir, nameFilter(request));
    // A cancelled dialog gives an empty name, reported as no path.
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
}

std::optional<std::filesystem::path> QtFilePanels::chooseFileToSave(
    const FilePanelRequest& request) {
    // The suggested name alone, or joined to the directory when one is given.
    QString start = qstr(request.suggestedName);
    if (request.directory) {
        start = QString::fromStdString((*request.directory / request.suggestedName).string());
    }
    QString file =
        QFileDialog::getSaveFileName(parent_, qstr(request.title), start, nameFilter(request));
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
}

// Three labelled line edits prefilled from the request. The texts come back only if the dialog is
// accepted. Widgets made with new belong to the dialog through its layouts and are freed with it,
// so the edits are read before returning.
std::optional<std::array<std::string, 3>> QtWordDialogs::run(const WordDialogRequest& request) {
    QDialog dialog(parent_);
    dialog.setWindowTitle(qstr(request.title));
    auto* layout = new QVBoxLayout(&dialog);
    auto* title = new QLabel(qstr(request.title));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(new QLabel(qstr(request.informativeText)));
    auto* fieldsWidget = new QWidget;
    // The request's sizes are truncated to whole pixels as the field area's minimum.
    fieldsWidget->setMinimumSize(int(request.width), int(request.height));
    auto* form = new QFormLayout(fieldsWidget);
    std::array<QLineEdit*, 3> edits{};
    for (std::size_t i = 0; i < 3; ++i) {
        edits[i] = new QLineEdit(qstr(request.values[i]));
        // The edits are named field0, field1 and field2.
        edits[i]->setObjectName(QString("field%1").arg(i));
        form->addRow(qstr(request.labels[i]), edits[i]);
    }
    layout->addWidget(fieldsWidget);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton("保存", QDialogButtonBox::AcceptRole);
    buttons->addButton("取消", QDialogButtonBox::RejectRole);
    // The accept-role button closes the dialog as accepted, and the reject-role button as
    // rejected.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return std::array<std::string, 3>{edits[0]->text().toStdString(),
                                      edits[1]->text().toStdString(),
                                      edits[2]->text().toStdString()};
}

}  // namespace tavo::fe

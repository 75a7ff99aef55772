/*
 * Helpers shared by the widget tests, plus their `main`. `missingGlyphs` shapes a text one
 * character at a time through `QTextLayout` and returns the characters that come out as glyph 0.
 * `textsWithFonts` walks a widget and all its descendants and gathers each readable text with the
 * font it is drawn in; both `visibleTexts` and `expectAllGlyphs` read that one list.
 * `saveScreenshot` renders a widget into a PNG folder taken from an environment variable or a
 * build-time default. `main` must set the offscreen platform and locale, then create the
 * `QApplication`, then load the pinned font, all before GoogleTest runs.
 */
#include "tests/qt/qt_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTextLayout>

namespace tavo::fe::test {

namespace fs = std::filesystem;

namespace {

// The text is laid out as one line with no width limit, and every glyph of every run is checked.
// One glyph index of 0 is enough to report the text as not drawable.
bool shapesToGlyphs(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        // Glyph 0 is every font's "no such character" box.
        for (quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0) return false;
        }
    }
    return true;
}

}  // namespace

QString missingGlyphs(const QString& text, const QFont& font) {
    QString missing;
    // Shaped one character at a time, so that the answer names the characters; white space and
    // line breaks have nothing to draw.
    for (char32_t c : text.toUcs4()) {
        // Each `char32_t` is a whole code point, so a character outside the basic plane is tested
        // as one unit and not as two surrogate halves.
        QString one = QString::fromUcs4(&c, 1);
        // Spaces and line breaks are skipped because they never shape to a visible glyph.
        if (one.trimmed().isEmpty()) continue;
        if (!shapesToGlyphs(one, font)) missing += one;
    }
    return missing;
}

namespace {

void addText(QList<QPair<QString, QFont>>& out, const QString& text, const QFont& font) {
    QString plain = text;
    // Qt treats `&` as a mnemonic marker, so "&Save" is shown as "Save"; the marker is removed so
    // the text matches what is drawn.
    plain.remove('&');
    // Texts that are empty or blank after trimming are dropped. Kept texts are not trimmed, so
    // leading spaces survive.
    if (!plain.trimmed().isEmpty()) out.append({plain, font});
}

QList<QPair<QString, QFont>> textsWithFonts(QWidget* root) {
    QList<QPair<QString, QFont>> out;
    addText(out, root->windowTitle(), root->font());
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // `findChildren` returns only descendants, so the root is added at the front to have its own
    // label, button or other texts read as well.
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (auto* label = qobject_cast<QLabel*>(w)) addText(out, label->text(), label->font());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            addText(out, button->text(), button->font());
        }
        if (auto* group = qobject_cast<QGroupBox*>(w)) addText(out, group->title(), group->font());
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            addText(out, edit->placeholderText(), edit->font());
            addText(out, edit->text(), edit->font());
        }
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                addText(out, combo->itemText(i), combo->font());
        }
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) addText(out, tabs->tabText(i), tabs->font());
        }
        // Only the horizontal header captions are collected, in the header's font. A table that
        // has no model is skipped.
        if (auto* table = qobject_cast<QTableView*>(w); table && table->model()) {
            for (int c = 0; c < table->model()->columnCount(); ++c) {
                addText(out, table->model()->headerData(c, Qt::Horizontal).toString(),
                        table->horizontalHeader()->font());
            }
        }
    }
    return out;
}

}  // namespace

QStringList visibleTexts(QWidget* root) {
    QStringList texts;
    for (const auto& [text, font] : textsWithFonts(root)) texts << text;
    return texts;
}

void expectAllGlyphs(QWidget* root) {
    for (const auto& [text, font] : textsWithFonts(root)) {
        EXPECT_EQ(missingGlyphs(text, font), QString()) << text.toStdString();
    }
}

fs::path saveScreenshot(QWidget* widget, const QString& name) {
    const char* folder = getenv("TAVO_SCREENSHOT_DIR");
    // An unset or empty `TAVO_SCREENSHOT_DIR` falls back to the folder fixed at build time.
    fs::path dir = folder != nullptr && *folder != '\0' ? fs::path(folder)
                                                        : fs::path(TAVO_DEFAULT_SCREENSHOT_DIR);
    // The folder is created first, so the first screenshot of a clean run can be saved.
    fs::create_directories(dir);
    fs::path file = dir / (name.toStdString() + ".png");
    // A failed save is a non-fatal expectation that names the file, so the rest of the test still
    // runs.
    EXPECT_TRUE(widget->grab().save(QString::fromStdString(file.string()), "PNG")) << file;
    return file;
}

}  // namespace tavo::fe::test

// The widget tests' program: the application object must exist before any widget, and the font
// and language are pinned so that screenshots look the same on every machine.
int main(int argc, char** argv) {
    // The last argument 0 keeps a platform the caller already chose; the locale variables use 1,
    // so they are always overwritten.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    // The offscreen platform says so for every raise and fade step; the tests know.
    static QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (message.startsWith("This plugin does not support")) return;
            previous(type, context, message);
        });
    // `QApplication` takes Qt's own options out of `argc` and `argv` before GoogleTest parses what
    // is left.
    QApplication app(argc, argv);
    int id = QFontDatabase::addApplicationFont(TAVO_TEST_CJK_FONT);
    // If the font cannot be loaded the program ends with 1 and runs no tests, because the glyph
    // checks and screenshots depend on that font.
    if (id < 0) {
        fprintf(stderr, "the pinned CJK font %s is missing (install fonts-wqy-microhei)\n",
                TAVO_TEST_CJK_FONT);
        return 1;
    }
    // The first family of the loaded font, at 13 pixels, becomes the application default, so
    // widgets that set no font use it.
    QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
    font.setPixelSize(13);
    QApplication::setFont(font);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

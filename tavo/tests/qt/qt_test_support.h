#pragma once
// Shared by the widget tests: one offscreen QApplication with a pinned CJK font, glyph checks
// while shaping, and screenshots.
#include <QString>
#include <QStringList>
#include <filesystem>

class QFont;
class QWidget;

namespace tavo::fe::test {

// The characters of `text` that `font` shapes to no glyph (they would be drawn as boxes).
QString missingGlyphs(const QString& text, const QFont& font);
// Every text a user reads in `root` and its children: labels, buttons, tabs, group titles,
// placeholders, combo items, header sections, window title.
QStringList visibleTexts(QWidget* root);
// Asserts (through GoogleTest) that every text of `root` has all its glyphs.
void expectAllGlyphs(QWidget* root);
// Renders `widget` to `<screenshot folder>/<name>.png` and returns the path.
std::filesystem::path saveScreenshot(QWidget* widget, const QString& name);

}  // namespace tavo::fe::test

#pragma once
// The screens' text check: over every visible text under a widget (labels, buttons, pop-up
// menus, and the runs that custom painters report through TextRunSource) it finds
//   - "clipped": text larger than the space its widget gives it, or a label's text shown cut with
//     an ellipsis (its whole text in its tooltip or accessible name), unless the widget or run
//     may elide: outside names carry the dynamic property "zvMayElide" or TextRun::mayElide;
//   - "outside": a widget reaching beyond one of its ancestors;
//   - "overlap": two controls or texts drawn over each other;
//   - "missing glyph": a character no installed font can draw (glyph index 0 in QTextLayout);
//   - "no ink": nothing drawn in the text's rectangle.
// The root must be shown (or at least laid out and polished): the ink is read from its grab().
//
// Thread: main thread, with a QApplication.

#include <QString>
#include <string>
#include <vector>

class QWidget;

namespace zv::testing {

struct TextProblem {
    QString kind;    // "clipped", "outside", "overlap", "missing glyph", "no ink"
    QString text;    // the text concerned (empty for "outside")
    QString where;   // the widget's class and object name
};

std::vector<TextProblem> checkTexts(QWidget* root);
// One line per problem, for a test's failure message.
std::string describe(const std::vector<TextProblem>& problems);
// Whether a problem of `kind` was found.
bool hasProblem(const std::vector<TextProblem>& problems, const QString& kind);

}  // namespace zv::testing

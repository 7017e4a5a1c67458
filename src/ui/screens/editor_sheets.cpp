#include "ui/screens/editor_sheets.h"

namespace zv {

// Both sheets come with their own screens; until then each is an empty frame of its final
// width that Escape closes.

void buildNarrationSheet(QDialog& sheet, AppState&, L10n&)
{
    sheet.setObjectName(QStringLiteral("narrationSheet"));
    sheet.resize(520, 260);
}

void buildDubReviewSheet(QDialog& sheet, AppState&, L10n&)
{
    sheet.setObjectName(QStringLiteral("dubReviewSheet"));
    sheet.resize(640, 480);
}

}  // namespace zv

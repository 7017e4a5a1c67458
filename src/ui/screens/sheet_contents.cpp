#include "ui/screens/sheet_contents.h"

namespace zv {

// The timeline's progress view, its keyframe editor and the voice-sample sheet come with their
// own screens; until then each sheet is an empty frame of its final width that Escape closes.

void buildProgressSheet(QDialog& sheet, AppState&, L10n&)
{
    sheet.setObjectName(QStringLiteral("progressSheet"));
    sheet.resize(520, 220);
}

void buildKeyframeEditorSheet(QDialog& sheet, AppState&, L10n&)
{
    sheet.setObjectName(QStringLiteral("keyframeEditorSheet"));
    sheet.resize(520, 220);
}

void buildVoiceSampleSheet(QDialog& sheet, AppState&, L10n&)
{
    sheet.setObjectName(QStringLiteral("voiceSampleSheet"));
    sheet.resize(520, 220);
}

}  // namespace zv

#pragma once
// The contents of the three sheets the root view presents. Each fills a fresh dialog and lowers
// its own flag to close.
//
// Thread: main thread.

#include <QDialog>

#include "app/app_state.h"
#include "l10n/l10n.h"

namespace zv {

void buildProgressSheet(QDialog& sheet, AppState& state, L10n& loc);
void buildKeyframeEditorSheet(QDialog& sheet, AppState& state, L10n& loc);
void buildVoiceSampleSheet(QDialog& sheet, AppState& state, L10n& loc);

}  // namespace zv

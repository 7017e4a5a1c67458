#pragma once
// The contents of the two sheets the editor presents: the narration sheet and the dub review
// sheet. Each fills a fresh dialog and lowers its own flag to close.
//
// Thread: main thread.

#include <QDialog>

#include "app/app_state.h"
#include "l10n/l10n.h"

namespace zv {

void buildNarrationSheet(QDialog& sheet, AppState& state, L10n& loc);
void buildDubReviewSheet(QDialog& sheet, AppState& state, L10n& loc);

}  // namespace zv

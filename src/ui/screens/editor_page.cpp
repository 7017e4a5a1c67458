#include "ui/screens/editor_page.h"

#include "ui/screens/editor_view.h"

namespace zv {

QWidget* makeEditorPage(AppState& state, QWidget* parent)
{
    auto* page = new EditorView(state, state.l10n(), parent);
    page->setObjectName(QStringLiteral("editorPage"));
    return page;
}

}  // namespace zv

#include "ui/screens/editor_page.h"

#include <QWidget>

namespace zv {

QWidget* makeEditorPage(AppState& state, QWidget* parent)
{
    (void)state;
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("editorPage"));
    return page;
}

}  // namespace zv

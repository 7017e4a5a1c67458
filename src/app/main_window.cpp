#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QVBoxLayout>

#include "app/theme_palette.h"

namespace zv {

namespace {

// Kept as a property: ~QWidget, which sends the teardown's hides, runs after this class is gone.
constexpr const char* kClosingDown = "zvClosingDown";

QString menuText(const std::string& title)
{
    // An action name holding "&" must not turn into a mnemonic.
    return QString::fromStdString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

MainWindow::MainWindow(AppState& state, QWidget* parent) : QMainWindow(parent), state_(state)
{
    setWindowTitle(QStringLiteral("Zorvella"));
    // The content area is what must keep 1000 × 700; the menu bar comes on top of it.
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("contentArea"));
    area->setMinimumSize(minimumWidth, minimumHeight);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(area);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("Edit"));
    undo_ = edit->addAction(QStringLiteral("Undo"));
    undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo_ = edit->addAction(QStringLiteral("Redo"));
    redo_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    connect(undo_, &QAction::triggered, this, [this] { state_.undoEdit(); });
    connect(redo_, &QAction::triggered, this, [this] { state_.redoEdit(); });
    // Titles are read from the history whenever the menu is about to show, as well as on change.
    connect(edit, &QMenu::aboutToShow, this, &MainWindow::updateUndoCommands);

    stateConnection_ = connect(&state_, &AppState::changed, this, &MainWindow::stateChanged);
    updateUndoCommands();
    applyColorScheme();
    resize(minimumSizeHint());
}

MainWindow::~MainWindow()
{
    // ~QWidget still runs after this and hides (and deletes) the content, whose widgets may
    // change the state: nothing of that must reach this window's members, which are gone by then.
    disconnect(stateConnection_);
    setProperty(kClosingDown, true);
}

bool MainWindow::isClosingDown(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->property(kClosingDown).toBool()) return true;
    return false;
}

void MainWindow::setContent(QWidget* content)
{
    QWidget* area = centralWidget();
    if (content_) {
        area->layout()->removeWidget(content_);
        delete content_;
    }
    content_ = content;
    if (content_) {
        content_->setParent(area);
        area->layout()->addWidget(content_);
        content_->show();
    }
}

void MainWindow::stateChanged(StateField field)
{
    if (field == StateField::canUndoEdit || field == StateField::canRedoEdit) updateUndoCommands();
    if (field == StateField::theme) applyColorScheme();
}

void MainWindow::updateUndoCommands()
{
    undo_->setText(menuText(state_.editUndoManager.undoMenuItemTitle()));
    redo_->setText(menuText(state_.editUndoManager.redoMenuItemTitle()));
    undo_->setEnabled(state_.canUndoEdit());
    redo_->setEnabled(state_.canRedoEdit());
}

void MainWindow::applyColorScheme()
{
    const QPalette palette = paletteFor(state_.colorScheme());
    // The application palette colours menus and dialogs; the window's own takes effect at once.
    QApplication::setPalette(palette);
    setPalette(palette);
}

}  // namespace zv

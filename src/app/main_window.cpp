#include "app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QMenuBar>
#include <QVBoxLayout>

#include "app/settings_keys.h"
#include "app/theme_palette.h"
#include "app/window_placement.h"

namespace zv {

namespace {

// Kept as a property: ~QWidget, which sends the teardown's hides, runs after this class is gone.
constexpr const char* kClosingDown = "zvClosingDown";

QString menuText(QString title)
{
    // An action name holding "&" must not turn into a mnemonic.
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

MainWindow::MainWindow(AppState& state, QWidget* parent) : QMainWindow(parent), state_(state)
{
    setWindowTitle(homeTitle());
    // The content area is what must keep 1000 × 700; the menu bar comes on top of it.
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("contentArea"));
    area->setMinimumSize(minimumWidth, minimumHeight);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(area);

    QMenu* edit = menuBar()->addMenu(QString());
    edit_ = edit;
    undo_ = edit->addAction(QString());
    undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo_ = edit->addAction(QString());
    redo_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    connect(undo_, &QAction::triggered, this, [this] { state_.undoEdit(); });
    connect(redo_, &QAction::triggered, this, [this] { state_.redoEdit(); });
    // Titles are read from the history whenever the menu is about to show, as well as on change.
    connect(edit, &QMenu::aboutToShow, this, &MainWindow::updateUndoCommands);

    stateConnection_ = connect(&state_, &AppState::changed, this, &MainWindow::stateChanged);
    languageObserver_ = state_.l10n().addLanguageObserver([this](AppLanguage) { retranslate(); });
    retranslate();
    applyColorScheme();
    resize(minimumSizeHint());
    keepPlacement(*this);
    restorePlacement();
}

QString MainWindow::historyTitle(const L10n& loc, bool redo, const std::string& actionName)
{
    const std::string word = loc.tr(redo ? "Redo" : "Undo");
    return QString::fromStdString(actionName.empty() ? word : word + " " + actionName);
}

void MainWindow::restorePlacement()
{
    const auto text = state_.settings().stringValue(std::string(SettingsKey::windowGeometry));
    if (!text) return;
    // A text this version does not read leaves the first-run size; nothing is lost by that.
    if (const auto placement = parsePlacement(*text)) applyPlacement(*this, *placement);
}

void MainWindow::savePlacement()
{
    // Like every other setting: the store retries a failed write with the next change and at exit.
    (void)state_.settings().set(std::string(SettingsKey::windowGeometry), placementText(placementToSave(*this)));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (isVisible()) savePlacement();
    QMainWindow::closeEvent(event);
}

void MainWindow::retranslate()
{
    edit_->setTitle(QString::fromStdString(state_.l10n().tr("Edit")));
    updateUndoCommands();
}

MainWindow::~MainWindow()
{
    // ~QWidget still runs after this and hides (and deletes) the content, whose widgets may
    // change the state: nothing of that must reach this window's members, which are gone by then.
    disconnect(stateConnection_);
    state_.l10n().removeLanguageObserver(languageObserver_);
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
    const L10n& loc = state_.l10n();
    undo_->setText(menuText(historyTitle(loc, false, state_.editUndoManager.undoActionName())));
    redo_->setText(menuText(historyTitle(loc, true, state_.editUndoManager.redoActionName())));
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

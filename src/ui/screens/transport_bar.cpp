#include "ui/screens/transport_bar.h"

#include <algorithm>
#include <cmath>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTextEdit>
#include <QToolButton>

#include "app/main_window.h"
#include "ui/kit/observe.h"
#include "ui/kit/symbols.h"
#include "ui/kit/theme.h"
#include "ui/kit/themed_label.h"
#include "ui/screens/timeline_tool_bar.h"

namespace zv {

QString timeReadoutText(double seconds)
{
    const double t = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    const auto whole = static_cast<long long>(t);
    const double rest = std::fmod(t, 60.0);
    return QString::asprintf("%02lld:%04.1f", whole / 60, rest);
}

bool deleteEnabled(const AppState& state)
{
    if (!state.selectedSliceID() && state.multiSelectedSliceIDs().empty()) return false;
    return state.slices().size() >= 2;
}

void undoRedoStep(AppState& state, bool redo)
{
    if (redo)
        state.redoEdit();
    else
        state.undoEdit();
}

namespace {

// Play group and its balance: the voice conversion bar sits in the middle of the strip.
constexpr int playGroupWidth = 124;
constexpr int rowSpacing = 10;
constexpr int lineGap = 6;

QToolButton* editButton(QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setIconSize(QSize(14, 14));
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// The size a layout gives `w`: its hint within its fixed or bounded size.
QSize laidOutSize(const QWidget* w)
{
    return w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
}

QHBoxLayout* row(QWidget* owner, int spacing)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

TransportBar::TransportBar(AppState& state, L10n& loc, std::function<void()> togglePlayback,
                           VoiceBarCommands voiceCommands, QWidget* parent)
    : QWidget(parent),
      state_(state),
      loc_(loc),
      togglePlayback_(std::move(togglePlayback)),
      edit_(new QWidget(this)),
      controls_(new QWidget(this)),
      playback_(new QWidget(this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // Left: tool menu, Undo, Redo, Split, Delete.
    auto* editRow = row(edit_, 10);
    toolBar_ = new TimelineToolBar(state, loc, edit_);
    undo_ = editButton(edit_);
    redo_ = editButton(edit_);
    split_ = editButton(edit_);
    delete_ = editButton(edit_);
    editRow->addWidget(toolBar_);
    for (QToolButton* b : {undo_, redo_, split_, delete_}) editRow->addWidget(b);
    connect(undo_, &QToolButton::clicked, this, [this] { undoRedoStep(state_, false); });
    connect(redo_, &QToolButton::clicked, this, [this] { undoRedoStep(state_, true); });
    connect(split_, &QToolButton::clicked, this, [this] { state_.splitClip(); });
    connect(delete_, &QToolButton::clicked, this, [this] { state_.deleteClips(); });

    // Right: snapping, link, zoom.
    auto* controlsRow = row(controls_, 10);
    snapLink_ = new SnapLinkButtons(state, controls_);
    auto* zoomGroup = new QWidget(controls_);
    auto* zoomRow = row(zoomGroup, 6);
    // Tinted when painted, so a theme switch recolours them with the rest of the bar.
    auto* zoomOut = new SymbolView(QStringLiteral("minus.magnifyingglass"), 12, ColorRole::secondary, zoomGroup);
    auto* zoomIn = new SymbolView(QStringLiteral("plus.magnifyingglass"), 12, ColorRole::secondary, zoomGroup);
    zoomOut->setObjectName(QStringLiteral("zoomOutSymbol"));
    zoomIn->setObjectName(QStringLiteral("zoomInSymbol"));
    zoom_ = new QSlider(Qt::Horizontal, zoomGroup);
    // Thousandths of the scale: fine enough to feel continuous.
    zoom_->setRange(1000, 8000);
    zoom_->setFixedWidth(110);
    zoomRow->addWidget(zoomOut, 0, Qt::AlignVCenter);
    zoomRow->addWidget(zoom_);
    zoomRow->addWidget(zoomIn, 0, Qt::AlignVCenter);
    connect(zoom_, &QSlider::valueChanged, this, [this](int value) {
        const double scale = value / 1000.0;
        if (std::abs(state_.timelineScale() - scale) > 1e-9) state_.timelineScale = scale;
    });
    controlsRow->addWidget(snapLink_);
    controlsRow->addWidget(zoomGroup);

    // Centre: the play group (124 wide, content at its trailing edge), the voice bar, a balance.
    auto* playRow = row(playback_, rowSpacing);
    auto* playGroup = new QWidget(playback_);
    playGroup_ = playGroup;
    auto* playGroupRow = row(playGroup, 8);
    play_ = new QToolButton(playGroup);
    play_->setFixedSize(28, 26);
    play_->setIconSize(QSize(11, 11));
    current_ = new QLabel(playGroup);
    slash_ = new QLabel(QStringLiteral("/"), playGroup);
    duration_ = new QLabel(playGroup);
    // The interface font's digits all have one width, so the read-out does not jitter.
    QFont digits = Theme::font(TextStyle::callout);
    auto* readout = new QWidget(playGroup);
    auto* readoutRow = row(readout, 4);
    for (QLabel* l : {current_, slash_, duration_}) {
        l->setFont(digits);
        readoutRow->addWidget(l);
    }
    playGroupRow->addStretch(1);
    playGroupRow->addWidget(play_);
    playGroupRow->addWidget(readout);
    connect(play_, &QToolButton::clicked, this, [this] {
        if (togglePlayback_) togglePlayback_();
    });
    voice_ = new VoiceConversionBar(state, loc, std::move(voiceCommands), playback_);
    auto* balance = new QWidget(playback_);
    balance_ = balance;
    playRow->addWidget(playGroup, 0, Qt::AlignHCenter);
    playRow->addWidget(voice_, 0, Qt::AlignHCenter);
    playRow->addWidget(balance);

    onStateChange(this, state,
                  {StateField::currentTime, StateField::slices, StateField::isPlaying, StateField::phase,
                   StateField::canUndoEdit, StateField::canRedoEdit, StateField::selectedSliceID,
                   StateField::multiSelectedSliceIDs, StateField::timelineScale, StateField::theme},
                  [this] { refresh(); });
    onLanguageChange(this, loc, [this] { retranslate(); });
    retranslate();
}

void TransportBar::retranslate()
{
    undo_->setToolTip(keyText(loc_, L10nKey::undoEdit));
    // The key is named as it is on every keyboard layout.
    split_->setToolTip(keyText(loc_, L10nKey::split) + QStringLiteral("  Ctrl+B"));
    delete_->setToolTip(keyText(loc_, L10nKey::deleteSlice));
    play_->setToolTip(phraseText(loc_, "Play or pause"));
    for (QToolButton* b : {undo_, split_, delete_, play_}) b->setAccessibleName(b->toolTip());
    refresh();
    updateGeometry();
}

void TransportBar::refresh()
{
    const QColor primary = Theme::color(ColorRole::primary);
    undo_->setIcon(symbolIcon(QStringLiteral("arrow.uturn.backward"), primary, 14));
    redo_->setIcon(symbolIcon(QStringLiteral("arrow.uturn.forward"), primary, 14));
    split_->setIcon(symbolIcon(QStringLiteral("scissors"), primary, 14));
    delete_->setIcon(symbolIcon(QStringLiteral("trash"), primary, 14));
    undo_->setEnabled(state_.canUndoEdit());
    redo_->setEnabled(state_.canRedoEdit());
    // Read from the history each time: it names the step a redo would bring back.
    redo_->setToolTip(MainWindow::historyTitle(loc_, true, state_.editUndoManager.redoActionName()));
    redo_->setAccessibleName(redo_->toolTip());
    delete_->setEnabled(deleteEnabled(state_));

    const bool playing = state_.isPlaying();
    play_->setIcon(symbolIcon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), primary, 11));
    play_->setProperty("zvSymbol", playing ? "pause.fill" : "play.fill");
    play_->setEnabled(state_.phase() != AppState::Phase::rendering);

    current_->setText(timeReadoutText(state_.currentTime()));
    duration_->setText(timeReadoutText(state_.editedDuration()));
    const auto colour = [](QLabel* label, ColorRole role) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Theme::color(role));
        label->setPalette(p);
    };
    colour(current_, ColorRole::primary);
    colour(slash_, ColorRole::tertiary);
    colour(duration_, ColorRole::secondary);

    // 124 wide, content at its trailing edge, balanced by an empty space of the same width so that
    // the voice bar sits in the middle; a read-out wider than that widens both rather than
    // being cut or drawn over its neighbour.
    const int groupWidth = std::max(playGroupWidth, playGroup_->layout()->sizeHint().width());
    if (playGroup_->width() != groupWidth || balance_->width() != groupWidth) {
        playGroup_->setFixedWidth(groupWidth);
        balance_->setFixedSize(groupWidth, 1);
        updateGeometry();
        placeRows();
    }

    const int scale = static_cast<int>(std::lround(std::clamp(state_.timelineScale(), 1.0, 8.0) * 1000));
    if (zoom_->value() != scale) {
        const QSignalBlocker block(zoom_);
        zoom_->setValue(scale);
    }
}

int TransportBar::narrowCentreWidth() const
{
    return laidOutSize(playGroup_).width() + rowSpacing + laidOutSize(voice_).width();
}

int TransportBar::fullCentreWidth() const
{
    return narrowCentreWidth() + rowSpacing + balance_->minimumWidth();
}

int TransportBar::stackedCentreWidth() const
{
    return std::max(laidOutSize(playGroup_).width(), laidOutSize(voice_).width());
}

QSize TransportBar::centreSize(int width) const
{
    const int groupHeight = laidOutSize(playGroup_).height();
    const int voiceHeight = laidOutSize(voice_).height();
    if (width >= fullCentreWidth()) return {fullCentreWidth(), std::max(groupHeight, voiceHeight)};
    if (width >= narrowCentreWidth()) return {narrowCentreWidth(), std::max(groupHeight, voiceHeight)};
    return {stackedCentreWidth(), groupHeight + lineGap + voiceHeight};
}

// The lines of the strip at `width`, top to bottom, each with its pieces' rectangles.
std::vector<std::pair<QWidget*, QRect>> TransportBar::arrange(int width) const
{
    const QSize left = edit_->sizeHint();
    const QSize right = controls_->sizeHint();
    const QSize centre = centreSize(width);
    std::vector<std::pair<QWidget*, QRect>> placed;
    const auto centred = [&](QWidget* w, QSize size, int top, int lineHeight) {
        placed.emplace_back(w, QRect((width - size.width()) / 2, top + (lineHeight - size.height()) / 2,
                                     size.width(), size.height()));
    };
    // One line: the centre row fits between the edge groups.
    if (width / 2 - centre.width() / 2 >= std::max(left.width(), right.width()) + rowSpacing) {
        const int h = std::max({left.height(), right.height(), centre.height()});
        placed.emplace_back(edit_, QRect(0, (h - left.height()) / 2, left.width(), left.height()));
        placed.emplace_back(controls_, QRect(width - right.width(), (h - right.height()) / 2, right.width(),
                                             right.height()));
        centred(playback_, centre, 0, h);
        return placed;
    }
    int top = 0;
    if (left.width() + 12 + right.width() <= width) {
        const int h = std::max(left.height(), right.height());
        placed.emplace_back(edit_, QRect(0, (h - left.height()) / 2, left.width(), left.height()));
        placed.emplace_back(controls_, QRect(width - right.width(), (h - right.height()) / 2, right.width(),
                                             right.height()));
        top = h + lineGap;
    } else {
        placed.emplace_back(edit_, QRect(0, 0, left.width(), left.height()));
        top = left.height() + lineGap;
        placed.emplace_back(controls_, QRect(width - right.width(), top, right.width(), right.height()));
        top += right.height() + lineGap;
    }
    centred(playback_, centre, top, centre.height());
    return placed;
}

bool TransportBar::needsTwoLines(int width) const
{
    return arrange(width).back().second.top() > 0;
}

int TransportBar::heightForWidth(int width) const
{
    int bottom = 0;
    for (const auto& [widget, rect] : arrange(width)) bottom = std::max(bottom, rect.bottom() + 1);
    return bottom;
}

QSize TransportBar::sizeHint() const
{
    const int width = std::max(edit_->sizeHint().width(), controls_->sizeHint().width()) * 2 +
                      fullCentreWidth() + 2 * rowSpacing;
    return {width, heightForWidth(width)};
}

QSize TransportBar::minimumSizeHint() const
{
    const int width = std::max({edit_->sizeHint().width(), controls_->sizeHint().width(), stackedCentreWidth()});
    return {width, heightForWidth(width)};
}

void TransportBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeRows();
}

bool TransportBar::event(QEvent* event)
{
    // A piece's texts changed (a new language, a longer read-out): its size hint moved, so the
    // rows are placed again rather than squeezing it into its old rectangle.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeRows();
    }
    return QWidget::event(event);
}

void TransportBar::placeRows()
{
    // Too narrow for the balance: the voice bar gives up its centring. Too narrow even for the play
    // group beside the voice bar: the two stack.
    // Each setter below asks for a new layout pass even when its value stays, so only a change is
    // set: this runs on every layout request.
    const bool balanced = width() >= fullCentreWidth();
    if (balance_->isHidden() == balanced) balance_->setHidden(!balanced);
    const bool stacked = width() < narrowCentreWidth();
    auto* centreRow = static_cast<QBoxLayout*>(playback_->layout());
    const auto direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (centreRow->direction() != direction) centreRow->setDirection(direction);
    const int spacing = stacked ? lineGap : rowSpacing;
    if (centreRow->spacing() != spacing) centreRow->setSpacing(spacing);
    const auto placed = arrange(width());
    twoLines_ = placed.back().second.top() > 0;
    for (const auto& [widget, rect] : placed) widget->setGeometry(rect);
}

namespace {

bool textFieldHasFocus()
{
    QWidget* focus = QApplication::focusWidget();
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
           qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus);
}

// An action on `window` that clicks `button` while it is enabled.
QAction* keyAction(QWidget* window, QToolButton* button, const QList<QKeySequence>& keys, bool leaveTextFields)
{
    auto* action = new QAction(window);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setEnabled(button->isEnabled());
    QObject::connect(action, &QAction::triggered, button, [button, leaveTextFields] {
        if (leaveTextFields && textFieldHasFocus()) return;
        if (button->isEnabled()) button->click();
    });
    // Follows the button: a disabled button's key does nothing.
    struct EnabledWatch : QObject {
        QAction* action;
        QToolButton* button;
        EnabledWatch(QAction* a, QToolButton* b) : QObject(a), action(a), button(b) { b->installEventFilter(this); }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == button && event->type() == QEvent::EnabledChange) action->setEnabled(button->isEnabled());
            return false;
        }
    };
    new EnabledWatch(action, button);
    window->addAction(action);
    return action;
}

}  // namespace

std::vector<QAction*> installEditorKeys(QWidget* window, TransportBar& bar)
{
    return {
        keyAction(window, bar.splitButton(), {QKeySequence(Qt::CTRL | Qt::Key_B)}, false),
        keyAction(window, bar.playPauseButton(), {QKeySequence(Qt::Key_Space)}, true),
        keyAction(window, bar.deleteButton(), {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)},
                  true),
    };
}

}  // namespace zv

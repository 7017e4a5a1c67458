#include "ui/timeline/track_header.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "ui/timeline/timeline_actions.h"
#include "ui/timeline/timeline_style.h"
#include "ui/timeline/timeline_symbols.h"

namespace zv {

namespace {

namespace style = timeline_style;

constexpr int kHeaderPadding = 8;
constexpr int kHeaderGap = 5;
constexpr double kHeaderRadius = 6;

bool isOn(HeaderButton which, const TimelineV3Track& track, bool lineOn)
{
    switch (which) {
    case HeaderButton::mute: return track.isMuted;
    case HeaderButton::subtitleLine: return lineOn;
    case HeaderButton::hide: return track.isHidden;
    case HeaderButton::lock: return track.isLocked;
    }
    return false;
}

}  // namespace

TrackHeader::TrackHeader(AppState& state, TimelineV3Track track, bool selected, bool lineOn, QWidget* parent)
    : QWidget(parent), state_(state), track_(std::move(track)), selected_(selected), lineOn_(lineOn)
{
    setObjectName("trackHeader");
    const TrackKindInfo info = trackKindLabel(track_.kind);
    setAccessibleName(QString::fromStdString(info.label));
    const QColor ink = headerDimmed(track_, lineOn_) ? style::tertiary(palette()) : style::secondary(palette());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kHeaderPadding, 0, kHeaderPadding, 0);
    row->setSpacing(kHeaderGap);
    row->addStretch(1);
    for (HeaderButton which : headerButtons(track_.kind)) {
        const HeaderButtonLook look = headerButtonLook(which, isOn(which, track_, lineOn_));
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setFixedSize(14, 18);
        button->setFocusPolicy(Qt::NoFocus);
        const QIcon icon = timelineSymbolIcon(look.icon);
        if (icon.isNull()) button->setText(timelineSymbolGlyph(look.icon));
        else button->setIcon(icon);
        button->setFont(style::font(9));
        QPalette buttonPalette = button->palette();
        buttonPalette.setColor(QPalette::ButtonText, ink);
        button->setPalette(buttonPalette);
        button->setToolTip(QString::fromStdString(look.tooltip));
        button->setAccessibleName(QString::fromStdString(look.tooltip));
        button->setProperty("symbol", QString::fromStdString(look.icon));
        connect(button, &QToolButton::clicked, this, [this, which] { clicked(which); });
        row->addWidget(button);
        buttons_.emplace_back(which, button);
    }
}

QToolButton* TrackHeader::button(HeaderButton which) const
{
    for (const auto& [kind, button] : buttons_)
        if (kind == which) return button;
    return nullptr;
}

void TrackHeader::clicked(HeaderButton which)
{
    // The rail is rebuilt by the change this causes; this header is deleted later, not now.
    AppState& state = state_;
    const Uuid id = track_.id;
    const TimelineV3TrackKind kind = track_.kind;
    switch (which) {
    case HeaderButton::mute:
        state.toggleTrackMute(id, "Mute Track");
        state.scheduleAudioRebuild();
        break;
    case HeaderButton::subtitleLine:
        if (kind == TimelineV3TrackKind::captions) state.showOriginalSubtitle = !state.showOriginalSubtitle();
        else state.showTranslatedSubtitle = !state.showTranslatedSubtitle();
        state.scheduleRefresh();
        break;
    case HeaderButton::hide:
        state.toggleTrackHidden(id, "Hide Track");
        break;
    case HeaderButton::lock:
        state.toggleTrackLock(id, "Lock Track");
        break;
    }
}

void TrackHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(selected_ ? QPen(style::withAlpha(style::accent(pal), 0.8), 1) : QPen(Qt::NoPen));
    p.setBrush(selected_ ? style::withAlpha(style::accent(pal), 0.18) : style::withAlpha(style::primary(pal), 0.045));
    p.drawRoundedRect(box, kHeaderRadius, kHeaderRadius);

    const TrackKindInfo info = trackKindLabel(track_.kind);
    const QColor ink = headerDimmed(track_, lineOn_) ? style::tertiary(pal) : style::secondary(pal);
    p.setPen(ink);
    p.setFont(style::font(10, false, selected_ ? QFont::DemiBold : QFont::Normal));
    int right = width() - kHeaderPadding;
    if (!buttons_.empty()) right = buttons_.front().second->geometry().left() - kHeaderGap;
    const QRect textBox(kHeaderPadding, 0, std::max(right - kHeaderPadding, 0), height());
    const QString glyph = timelineSymbolGlyph(info.icon);
    const QString text = glyph.isEmpty() ? QString::fromStdString(info.label) : glyph + " " + QString::fromStdString(info.label);
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void TrackHeader::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void TrackHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_ || event->button() != Qt::LeftButton) return;
    pressed_ = false;
    if (!rect().contains(event->position().toPoint())) return;
    AppState& state = state_;
    const TimelineV3Track track = track_;
    selectTimelineTrack(state, track);
}

}  // namespace zv

#include "ui/screens/editor_canvas.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/app_state.h"
#include "imaging/filters.h"
#include "imaging/image.h"
#include "l10n/l10n.h"
#include "ui/kit/player_container_view.h"
#include "ui/screens/editor_geometry.h"
#include "ui/screens/editor_style.h"
#include "ui/screens/editor_symbol.h"
#include "ui/screens/editor_texts.h"
#include "ui/screens/playback_toggle.h"

namespace zv {

namespace {

constexpr int chipHeight = 28;
constexpr int chipPadding = 10;
constexpr int chipSpacing = 7;
constexpr int chipSymbol = 11;
constexpr int chipInset = 34;
constexpr double shadowRadius = 18;
constexpr double shadowOffsetY = 6;
constexpr double shadowOpacity = 0.22;

}  // namespace

CanvasChips::CanvasChips(AppState& state, L10n& loc, QWidget* parent) : QWidget(parent), state_(state), loc_(loc)
{
    setObjectName("canvasChips");
    setFont(captionFont(true));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    refresh();
}

void CanvasChips::refresh()
{
    aspect_ = QString::fromStdString(aspectChipLabel(loc_, state_.params().canvasAspect));
    audio_ = QString::fromStdString(audioChipLabel(loc_, state_.audioLanguage()));
    setAccessibleName(aspect_ + QStringLiteral(" · ") + audio_);
    resize(sizeHint());
    updateGeometry();
    update();
}

QSize CanvasChips::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int width = chipPadding + chipSymbol + 4 + metrics.horizontalAdvance(aspect_) + chipSpacing + 1 + chipSpacing +
                      chipSymbol + 4 + metrics.horizontalAdvance(audio_) + chipPadding;
    return {width, chipHeight};
}

void CanvasChips::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const EditorColors colors = editorColors(*this);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(capsule, colors.material);

    const QFontMetrics metrics(font());
    const double dpr = devicePixelRatioF();
    double x = chipPadding;
    const auto label = [&](const std::string& symbol, const QString& text) {
        const QPixmap icon = symbolPixmap(symbol, chipSymbol, colors.secondary, dpr);
        if (!icon.isNull()) {
            const QSizeF size = icon.deviceIndependentSize();
            painter.drawPixmap(QPointF(x, (height() - size.height()) / 2), icon);
        }
        x += chipSymbol + 4;
        painter.setPen(colors.secondary);
        const int w = metrics.horizontalAdvance(text);
        painter.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += w;
    };
    label("aspectratio", aspect_);
    x += chipSpacing;
    painter.fillRect(QRectF(x, (height() - 12) / 2.0, 1, 12), colors.separator);
    x += 1 + chipSpacing;
    label("globe", audio_);
}

EditorCanvas::EditorCanvas(AppState& state, L10n& loc, QWidget* parent) : QWidget(parent), state_(state)
{
    setObjectName("canvas");
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setVerticalStretch(1);
    setSizePolicy(policy);
    setMinimumHeight(220);
    player_ = new PlayerContainerView(this);
    player_->setObjectName("playerView");
    player_->setCornerRadius(cornerRadius);
    player_->setPlayer(state_.player.get());
    player_->installEventFilter(this);
    chips_ = new CanvasChips(state, loc, this);
    refresh();
}

void EditorCanvas::refresh()
{
    QColor outline = editorColors(*this).primary;
    outline.setAlphaF(0.10);
    player_->setOutlineColor(outline);
    player_->setPlayer(state_.player.get());
    chips_->refresh();
    placeChildren();
    update();
}

QRect EditorCanvas::playerArea() const
{
    return rect().adjusted(playerInset, playerInset, -playerInset, -playerInset);
}

QRectF EditorCanvas::fittedFrameRect() const
{
    const QRect area = playerArea();
    const FittedRect fitted = fittedCanvasRect(area.width(), area.height(), outputAspect(state_.params(), state_.meta));
    return {area.left() + fitted.x, area.top() + fitted.y, fitted.width, fitted.height};
}

void EditorCanvas::addOverlay(QWidget* overlay)
{
    overlay->setParent(this);
    overlays_.append(overlay);
    overlay->setGeometry(playerArea());
    overlay->show();
    chips_->raise();
}

void EditorCanvas::placeChildren()
{
    const QRect area = playerArea();
    player_->setGeometry(area.width() > 0 && area.height() > 0 ? area : QRect());
    for (const auto& overlay : overlays_)
        if (overlay) overlay->setGeometry(area);
    chips_->move(chipInset, chipInset);
    chips_->raise();
}

void EditorCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

const QImage& EditorCanvas::shadow(QSize size)
{
    const double dpr = devicePixelRatioF();
    const QSize device = (QSizeF(size) * dpr).toSize();
    if (device == shadowFor_ && !shadow_.isNull()) return shadow_;
    shadowFor_ = device;
    // A black rounded card blurred once per size, at a quarter of the resolution (the shadow
    // is soft anyway), then scaled up; painting blits the cached result.
    constexpr double reduce = 0.25;
    const int margin = static_cast<int>(std::ceil(shadowRadius * 2 * dpr));
    const QSize full(device.width() + 2 * margin, device.height() + 2 * margin);
    const QSize small(std::max(1, static_cast<int>(full.width() * reduce)), std::max(1, static_cast<int>(full.height() * reduce)));
    Image card(PixelRect{0, 0, small.width(), small.height()});
    if (card.isNull()) {
        shadow_ = QImage();
        return shadow_;
    }
    QImage pixels = card.qimage();
    {
        QPainter p(&pixels);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(margin * reduce, margin * reduce, device.width() * reduce, device.height() * reduce),
                             cornerRadius * dpr * reduce, cornerRadius * dpr * reduce);
        p.fillPath(shape, QColor(0, 0, 0, static_cast<int>(255 * shadowOpacity)));
    }
    const Image blurred = gaussianBlur(card, shadowRadius * dpr * reduce / 2, card.extent());
    shadow_ = blurred.qimage().scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    shadow_.setDevicePixelRatio(dpr);
    return shadow_;
}

void EditorCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const EditorColors colors = editorColors(*this);
    painter.fillRect(rect(), colors.controlBackground);
    const QRect area = playerArea();
    if (area.width() <= 0 || area.height() <= 0) return;
    const QImage& image = shadow(area.size());
    if (image.isNull()) return;
    const double margin = std::ceil(shadowRadius * 2 * devicePixelRatioF()) / devicePixelRatioF();
    painter.drawImage(QPointF(area.left() - margin, area.top() - margin + shadowOffsetY), image);
}

bool EditorCanvas::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == player_) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            pressOnPicture_ = mouse->button() == Qt::LeftButton;
            return pressOnPicture_;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (pressOnPicture_ && mouse->button() == Qt::LeftButton && player_->rect().contains(mouse->position().toPoint()))
                togglePlayback(state_);
            pressOnPicture_ = false;
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace zv

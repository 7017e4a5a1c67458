/*
 * Builds the recording indicator's three top-level Qt windows, the ring, the pill and the note,
 * plus a helper that asks an X11 window manager to keep a window on every desktop. Each window is
 * frameless, stays on top, is shown without being activated and deletes itself when closed. The
 * pill reads elapsed time and click count from the RecordingIndicator model. It repaints on the
 * model's signals and on every step of an endlessly looping blink animation. A left press and
 * release inside its stop button calls the model's pressStop, while a press elsewhere drags the
 * window. The ring cuts itself down to its band with a shape mask.
 */
#include "capture/indicator_views.h"

#include <QEasingCurve>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

#include "capture/indicator_placement.h"
#include "capture/recording_indicator.h"
#include "imaging/symbols.h"

namespace zv {

namespace {

const QColor kRingColor = QColor::fromRgbF(0.62f, 0.35f, 0.95f, 0.9f);
const QColor kRed(255, 59, 48);

// A stadium-shaped region: the rectangle shortened by half its height at each end, plus a circle
// as wide as the height at each end. For the 200 x 36 pill that is columns 18 to 181, plus circles
// over columns 0 to 35 and 164 to 199.
QRegion capsule(const QRect& r)
{
    const int d = r.height();
    QRegion region(r.adjusted(d / 2, 0, -d / 2, 0));
    region += QRegion(QRect(r.left(), r.top(), d, d), QRegion::Ellipse);
    // QRect::right() is left + width − 1, hence the + 1 so the right circle ends on the last
    // column.
    region += QRegion(QRect(r.right() - d + 1, r.top(), d, d), QRegion::Ellipse);
    return region;
}

// Renders a named symbol at `size` in `color`, or returns a null QImage when symbolImage yields
// nothing; copy() makes a deep copy, so the result owns its pixels once `image` is destroyed.
QImage symbol(const char* name, double size, const QColor& color)
{
    Image image = symbolImage(name, size, Color::rgb(color.redF(), color.greenF(), color.blueF(), color.alphaF()));
    return image.isNull() ? QImage() : image.qimage().copy();
}

// The system's fixed-width font, sized in pixels rather than points.
QFont monospaced(int pixels, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// Interns an X atom by name with only_if_exists 0, so the atom is created when absent, and blocks
// for the reply; a failed request yields XCB_ATOM_NONE. XCB replies are malloc'd and freed with
// free.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(reply);
    return a;
}

}  // namespace

void markOnAllDesktops(QWidget& window)
{
    // Returns quietly without a QGuiApplication or when the platform is not X11.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* c = x11->connection();
    // winId() creates the native window if it does not exist yet, so the properties have a window
    // to land on.
    const auto id = static_cast<xcb_window_t>(window.winId());
    // 0xFFFFFFFF is the EWMH _NET_WM_DESKTOP value for all desktops.
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    const xcb_atom_t states[] = {atom(c, "_NET_WM_STATE_STICKY"), atom(c, "_NET_WM_STATE_ABOVE"),
                                 atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    // APPEND adds the four states to any already on the window instead of replacing them.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 4, states);
    // Sends the queued requests now rather than with some later batch.
    xcb_flush(c);
}

// WindowTransparentForInput lets pointer input pass through to what lies below; with
// WA_DeleteOnClose, close() deletes the widget, so no pointer to it may be used after closing.
BorderFrameView::BorderFrameView()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
}

// Recomputes the mask on every resize because the band depends on the size: a 400 x 300 window
// keeps its 3-pixel frame and loses the inner 394 x 294.
void BorderFrameView::resizeEvent(QResizeEvent*)
{
    const int w = static_cast<int>(kRingWidth);
    setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(w, w, -w, -w))));
}

void BorderFrameView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = static_cast<int>(kRingWidth);
    // Clipped to the same band as the mask, so the fill never paints inside the hole.
    QRegion band = QRegion(rect()).subtracted(QRegion(rect().adjusted(w, w, -w, -w)));
    p.setClipRegion(band);
    p.fillRect(rect(), kRingColor);
}

// Unlike the ring, this window takes pointer input, which it needs for dragging and for the stop
// button.
RecPillView::RecPillView(RecordingIndicator& model)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                           Qt::WindowDoesNotAcceptFocus),
      model_(model),
      blink_(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(static_cast<int>(kPillWidth), static_cast<int>(kPillHeight));
    // The capsule mask removes the corners outside the rounded shape from the window.
    setMask(capsule(rect()));
    // One cycle: 0.7 s from full to a quarter, 0.7 s back.
    blink_->setStartValue(0.0);
    blink_->setEndValue(1.0);
    blink_->setDuration(1400);
    // A loop count of -1 repeats the 0 to 1 run forever; dotOpacity folds each run into the blink.
    blink_->setLoopCount(-1);
    connect(blink_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    blink_->start();
    // paintEvent reads elapsed time and clicks straight from the model, so a repaint is enough
    // when they change.
    connect(&model_, &RecordingIndicator::elapsedChanged, this, [this] { update(); });
    connect(&model_, &RecordingIndicator::clicksChanged, this, [this] { update(); });
}

// Folds t into a phase that rises 0 to 1 and falls back, eases it with InOutQuad and maps it to 1
// − 0.75 × eased. At t = 0.25 the phase is 0.5, eased 0.5, so the opacity is 0.625; at t = 0.5 the
// phase is 1 and the opacity 0.25.
double RecPillView::dotOpacity() const
{
    const double t = blink_->currentValue().toDouble();
    const double phase = t < 0.5 ? t * 2 : (1 - t) * 2;
    return 1.0 - 0.75 * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(phase);
}

QRect RecPillView::stopButtonRect()
{
    // x is 200 − 12 − 22 = 166, which leaves a 12-pixel right margin; y 7 centres the 22-pixel
    // button in the 36-pixel height (7 + 22 + 7).
    return QRect(static_cast<int>(kPillWidth) - 12 - 22, 7, 22, 22);
}

void RecPillView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so it is not cut off at the
    // window's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.78f));
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.18f), 1));
    p.drawPath(shape);

    const QFont timeFont = monospaced(13, QFont::DemiBold);
    const QFont countFont = monospaced(12, QFont::Medium);
    const QString time = RecordingIndicator::formatElapsed(model_.elapsed());
    const QString count = QString::number(model_.clicks());
    const QImage click = symbol("cursorarrow.click.2", 11, QColor::fromRgbF(1, 1, 1, 0.65f));
    const int timeW = QFontMetrics(timeFont).horizontalAdvance(time);
    const int countW = QFontMetrics(countFont).horizontalAdvance(count);
    const int clickW = click.width() + 3 + countW;
    // Items 10 apart, the row centred in the pill; the stop button keeps its place at the right.
    const int rowW = 9 + 10 + timeW + 10 + clickW + 10 + 1 + 10 + 22;
    // With a 40-wide time, an 11-wide icon and an 8-wide count, clickW is 22 and rowW is 134, so x
    // starts at (200 − 134) / 2 = 33; any row wider than 176 starts at 12.
    int x = std::max(12, (width() - rowW) / 2);
    const int mid = height() / 2;

    QColor dot = kRed;
    // The dot's alpha follows the blink at each repaint.
    dot.setAlphaF(static_cast<float>(dotOpacity()));
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(QRectF(x, mid - 4.5, 9, 9));
    x += 9 + 10;

    p.setPen(Qt::white);
    p.setFont(timeFont);
    p.drawText(QRect(x, 0, timeW, height()), Qt::AlignVCenter | Qt::AlignLeft, time);
    x += timeW + 10;

    // A null icon is skipped, but x still moves on by its width (0) plus 3.
    if (!click.isNull()) p.drawImage(QPoint(x, mid - click.height() / 2), click);
    x += click.width() + 3;
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.65f));
    p.setFont(countFont);
    p.drawText(QRect(x, 0, countW, height()), Qt::AlignVCenter | Qt::AlignLeft, count);
    x += countW + 10;

    p.fillRect(QRectF(x, mid - 7, 1, 14), QColor::fromRgbF(1, 1, 1, 0.25f));

    const QRect stop = stopButtonRect();
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(stop);
    const QImage square = symbol("stop.fill", 10, Qt::white);
    // Centres the square in the button, nudged one pixel right and down.
    if (!square.isNull()) p.drawImage(stop.center() - QPoint(square.width() / 2, square.height() / 2) + QPoint(1, 1), square);
}

void RecPillView::mousePressEvent(QMouseEvent* e)
{
    // Only the left button counts: a press on the stop button merely arms it, and anywhere else a
    // press starts a drag.
    if (e->button() != Qt::LeftButton) return;
    if (stopButtonRect().contains(e->position().toPoint())) {
        stopPressed_ = true;
        return;
    }
    dragging_ = true;
    // Keeps the pointer's offset from the frame's top left in global coordinates; mouseMoveEvent
    // subtracts it again, so the pill follows the pointer without jumping.
    dragOffset_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

void RecPillView::mouseMoveEvent(QMouseEvent* e)
{
    if (dragging_) move(e->globalPosition().toPoint() - dragOffset_);
}

void RecPillView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    // Stops only when the press began on the button and the release is still on it, so sliding off
    // the button before letting go cancels.
    const bool stop = stopPressed_ && stopButtonRect().contains(e->position().toPoint());
    stopPressed_ = false;
    dragging_ = false;
    // Both flags are cleared before pressStop is called, so no member is touched after that call
    // returns.
    if (stop) model_.pressStop();
}

RecNoteView::RecNoteView(const QString& text)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                           Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("takeWarningNote"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto* sign = new QLabel(this);
    sign->setPixmap(QPixmap::fromImage(symbol("exclamationmark.triangle.fill", 14, QColor(255, 149, 0))));
    row->addWidget(sign, 0, Qt::AlignTop);
    text_ = new QLabel(text, this);
    // PlainText keeps the text from being read as rich text.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    QFont font = text_->font();
    font.setPixelSize(12);
    text_->setFont(font);
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    text_->setPalette(palette);
    row->addWidget(text_, 1);
    setFixedWidth(kWidth);
    // Fixed at 320 wide and at the height the layout needs to wrap this text at that width; this
    // is computed once, from the constructor's text.
    setFixedHeight(row->heightForWidth(kWidth));
}

QString RecNoteView::text() const { return text_->text(); }

void RecNoteView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 10, 10);
    p.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.78f));
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.18f), 1));
    p.drawPath(shape);
}

void RecNoteView::mousePressEvent(QMouseEvent* e)
{
    // A left press closes the note, and WA_DeleteOnClose then deletes it.
    if (e->button() == Qt::LeftButton) close();
}

}  // namespace zv

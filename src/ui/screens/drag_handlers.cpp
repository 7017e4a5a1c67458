/*
 * Turns canvas drags into changes of AppState. Each handler reads the current params or overlays,
 * asks the drag_geometry functions for new fractions and writes a changed copy back through the
 * state's assignment. Screen and subtitle drags work from a base captured on their first change,
 * so that optional must be empty again before the next drag begins. Camera and sticker drags place
 * the box from the pointer's absolute location. Sticker moves only refresh the preview;
 * endLayerDrag saves the overlays and schedules the project write.
 */
#include "ui/screens/drag_handlers.h"

#include <algorithm>
#include <cmath>

#include "model/edit_list.h"

namespace zv {

bool canvasOverlaysActive(const AppState& state)
{
    const auto phase = state.phase();
    return state.meta.has_value() && (phase == AppState::Phase::recorded || phase == AppState::Phase::done);
}

void dragScreen(AppState& state, std::optional<QPointF>& base, QPointF translation, double aw, double boxWidth,
                double boxHeight, double ah)
{
    // The translation is measured from the drag's start, so it is applied to the values captured
    // then, not to values already moved by this drag.
    if (!base) base = QPointF(state.params().scrFX, state.params().scrFY);
    const QPointF next = screenDragFractions(*base, translation, aw, boxWidth, boxHeight, ah);
    RenderParams x = state.params();
    x.scrFX = next.x();
    state.params = std::move(x);
    // This second read picks up the params the first assignment stored, so the y change keeps the
    // new x.
    RenderParams y = state.params();
    y.scrFY = next.y();
    state.params = std::move(y);
}

void dragCamera(AppState& state, bool& dragging, QPointF location, const QRectF& fitted,
                const CameraBoxGeometry& geometry)
{
    dragging = true;
    const QPointF next = cameraDragFractions(location, fitted, geometry);
    RenderParams x = state.params();
    x.camFX = next.x();
    state.params = std::move(x);
    RenderParams y = state.params();
    y.camFY = next.y();
    state.params = std::move(y);
}

void dragSubtitle(AppState& state, std::optional<double>& base, double translationY, double fh)
{
    if (!base) base = state.params().subY;
    RenderParams p = state.params();
    p.subY = subtitleDragValue(*base, translationY, fh);
    state.params = std::move(p);
}

void dragLayer(AppState& state, Uuid id, QPointF location, const QRectF& fitted)
{
    state.selectedOverlayID = id;
    // A copy of the list is edited and then assigned back whole.
    auto list = state.overlays();
    const auto it = std::find_if(list.begin(), list.end(), [&](const OverlayLayer& l) { return l.id == id; });
    if (it == list.end()) return;
    const QPointF next = stickerDragFractions(location, fitted);
    it->fx = next.x();
    it->fy = next.y();
    state.overlays = std::move(list);
    // The move only refreshes the preview; saving waits for endLayerDrag.
    state.scheduleRefresh();
}

void endLayerDrag(AppState& state)
{
    state.saveOverlays();
    state.writeProjectFilesSoon();
    state.scheduleRefresh();
}

void selectLayer(AppState& state, Uuid id)
{
    state.selectedOverlayID = id;
}

double stickerHitTime(const AppState& state)
{
    // The recording time the preview shows, so the boxes sit on the stickers drawn.
    const double t = state.previewSourceTime(state.currentTime());
    // A mapped time that is not finite falls back to 0.
    return std::isfinite(t) ? t : 0.0;
}

}  // namespace zv

#pragma once
// The backdrop behind a whole screen. The platform's behind-window blur has no X11 counterpart
// (no compositor is guaranteed), so the material is painted as its theme's opaque colour.
//
// Thread: main thread.

#include <QWidget>

#include "ui/kit/theme.h"

namespace zv {

class VisualEffectBackground : public QWidget {
public:
    explicit VisualEffectBackground(ColorRole material, QWidget* parent = nullptr);

    void setMaterial(ColorRole material);
    ColorRole material() const { return material_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorRole material_;
};

}  // namespace zv

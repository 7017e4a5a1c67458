#pragma once
// The live microphone level: a 64 × 6 track with a level capsule max(w × level, 4) wide (silence
// still shows a 4-pixel stub), green up to 0.85 and orange above. Width changes glide linearly
// over 0.08 s.
//
// Thread: main thread.

#include <QVariantAnimation>
#include <QWidget>

#include "ui/kit/theme.h"

namespace zv {

class MicLevelBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int barWidth = 64;
    static constexpr int barHeight = 6;

    explicit MicLevelBar(QWidget* parent = nullptr);

    void setLevel(double level);
    double level() const { return level_; }
    // Drawn at 25 % while the microphone is off.
    void setDimmed(bool dimmed);
    bool dimmed() const { return dimmed_; }

    static double levelWidth(double level, double width);
    static ColorRole levelRole(double level);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double level_ = 0;
    double shownWidth_ = 4;
    bool dimmed_ = false;
    QVariantAnimation animation_;
};

}  // namespace zv

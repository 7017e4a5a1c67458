#pragma once
// The inspector's two labelled slider rows: label (104 px, on up to two lines, full text as
// tooltip), track, read-out.
// - ParamSlider: any numeric setting; the read-out is a printf format of value × scale.
// - VolumeSlider: a gain over 0...2 that snaps to unity; the read-out is relative to 100% and
//   resets the gain when clicked.
// Both write through their binding on every pointer movement and show the bound value again
// on refresh(), so a value changed elsewhere moves the thumb.

#include <functional>
#include <string>

#include <QLabel>
#include <QWidget>

#include "ui/inspector/filled_slider_track.h"

namespace zv {

class L10n;

// A two-way binding to a floating-point value.
struct DoubleBinding {
    std::function<double()> get;
    std::function<void(double)> set;
};

// A label of one line (or up to `maximumLines`) cut with an ellipsis when it does not fit;
// always carries its whole text as the tooltip. A text of several lines breaks between words
// (Japanese after a phrase), and only its last line is ever cut.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return full_; }
    // Where the ellipsis goes (the end unless set; file names keep both ends).
    void setElideMode(Qt::TextElideMode mode);
    // How many lines the text may take (1 unless set).
    void setMaximumLines(int lines);
    bool isElided() const { return elided_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateShown();
    QString full_;
    Qt::TextElideMode mode_ = Qt::ElideRight;
    int maximumLines_ = 1;
    bool elided_ = false;
};

// The read-out: caption font with digits of one width, on a faint rounded plate.
class SliderReadout : public QLabel {
    Q_OBJECT
public:
    explicit SliderReadout(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class SliderRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int labelWidth = 104;
    // A label too long for one line at that width takes a second one rather than being cut:
    // the longer translations ("Volumen del doblaje") need it.
    static constexpr int labelLines = 2;

    void setLabel(const std::string& label);
    FilledSliderTrack* track() const { return track_; }
    ElidedLabel* label() const { return label_; }
    SliderReadout* readout() const { return readout_; }
    QString readoutText() const { return readout_->text(); }
    // Shows the bound value again.
    virtual void refresh() = 0;

protected:
    SliderRow(const std::string& label, QWidget* parent);
    ElidedLabel* label_;
    FilledSliderTrack* track_;
    SliderReadout* readout_;
};

class ParamSlider : public SliderRow {
    Q_OBJECT
public:
    ParamSlider(const std::string& label, DoubleBinding value, SliderRange range, std::string format, double scale,
                QWidget* parent = nullptr);
    void refresh() override;
    // The track's change: the value goes to the binding unchanged.
    void paramSliderSet(double value);

private:
    DoubleBinding binding_;
    std::string format_;
    double scale_;
};

class VolumeSlider : public SliderRow {
    Q_OBJECT
public:
    VolumeSlider(const L10n& loc, const std::string& label, DoubleBinding value, QWidget* parent = nullptr);
    void refresh() override;
    void retranslate();
    // The track's change: within 0.03 of unity the binding gets exactly 1.0.
    void snapToUnity(double value);
    // A click on the read-out: back to unity.
    void resetVolumeAction();

private:
    const L10n& loc_;
    DoubleBinding binding_;
};

}  // namespace zv

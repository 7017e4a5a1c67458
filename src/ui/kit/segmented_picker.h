#pragma once
// A segmented picker: one checkable segment per option, exactly one chosen. Choosing a segment
// reports its value; setValue only moves the mark (it reports nothing).
//
// Thread: main thread.

#include <QAbstractButton>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QPainter;

namespace zv {

// The look every segmented control of the interface shares, so that a chosen option reads the
// same everywhere: a faint rounded track behind the row, and on it the chosen segment as a raised
// face (white with a hairline in the light scheme, a clearly lighter grey in the dark one).
void paintSegmentTrack(QPainter& painter, const QRectF& bounds);
// One segment's face over the track: the chosen face, a faint hover face, or nothing.
void paintSegmentFace(QPainter& painter, const QRectF& bounds, bool chosen, bool hovered);

class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedPicker(QWidget* parent = nullptr);

    // Replaces the options: (value, title) in order.
    void setOptions(const std::vector<std::pair<std::string, QString>>& options);
    // Renames the segments in place (the values stay).
    void setTitles(const std::vector<QString>& titles);
    void setValue(const std::string& value);
    std::string value() const;
    QAbstractButton* segment(int index) const;
    int count() const { return static_cast<int>(values_.size()); }

    std::function<void(const std::string&)> onChoose;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QButtonGroup* group_ = nullptr;
    std::vector<std::string> values_;
};

}  // namespace zv

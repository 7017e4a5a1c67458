#pragma once
// The building blocks of the inspector's forms: a scrolling grouped form whose background is
// the column's, sections with a header of a symbol and a text, segmented pickers, switches,
// and the link-style back button of the selection panels.

#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/kit/switch_toggle.h"

namespace zv {

class AppState;
class L10n;

// The track panels' back action: no document track selected.
void clearTrackSelectionAction(AppState& state);

// A push button that shows its text cut with an ellipsis when the column is too narrow for it;
// the whole text stays its text, tooltip and accessible name.
class FittingButton : public QPushButton {
    Q_OBJECT
public:
    explicit FittingButton(const QString& text, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    // The text as drawn now.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One segment of a segmented picker, its text fitted the same way.
class SegmentButton : public QToolButton {
    Q_OBJECT
public:
    explicit SegmentButton(const QString& text, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A page of the content area. Pages are built when the inspector's choice changes and only
// refreshed in place afterwards, so that a drag never rebuilds the form under the pointer.
class InspectorPage : public QScrollArea {
    Q_OBJECT
public:
    explicit InspectorPage(QWidget* parent = nullptr);
    // Reads the state again into the controls.
    virtual void refresh() {}

    // A rounded group under a header of `symbol` and `text` (no header when both are empty).
    QVBoxLayout* addSection(const std::string& text, const std::string& symbol);
    // A rounded group under a header the caller built.
    QVBoxLayout* addSection(QWidget* header);
    // The header label of the last section added (none for a headerless section).
    QWidget* lastHeader() const { return lastHeader_; }
    QWidget* lastGroup() const { return lastGroup_; }

private:
    QVBoxLayout* sections_;
    QWidget* lastHeader_ = nullptr;
    QWidget* lastGroup_ = nullptr;
};

// A header label: a symbol before a text.
QWidget* makeSectionHeader(const std::string& text, const std::string& symbol, QWidget* parent);

// A row of checkable segments, one chosen at most, sharing the row by their texts; a segment too
// narrow for its text shows an ellipsis and keeps the whole text as tooltip. `onChosen` runs for the user's choice only.
class FittingSegmentedPicker : public QWidget {
    Q_OBJECT
public:
    FittingSegmentedPicker(const std::vector<std::string>& labels, std::function<void(int)> onChosen, QWidget* parent = nullptr);
    // Shows `index` as chosen; an index outside the segments shows none.
    void setChosen(int index);
    int chosen() const;
    SegmentButton* segment(int index) const { return segments_.at(static_cast<std::size_t>(index)); }
    int count() const { return static_cast<int>(segments_.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<SegmentButton*> segments_;
};

// A row of a callout label and a switch at the trailing edge; `onToggled` runs for the user's
// clicks only. The switch is named by the label for screen readers.
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    SwitchRow(const std::string& label, std::function<void(bool)> onToggled, QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const;
    SwitchToggle* toggle() const { return toggle_; }

private:
    SwitchToggle* toggle_;
};

// A row of a label with a control after it (pop-up pickers, pickers with a caption).
QWidget* labelledRow(const std::string& label, QWidget* control, QWidget* parent);

// What the back button shows: a symbol before a text.
struct BackButtonLabel {
    std::string text;
    std::string symbol;
};
// The chevron and "Back to settings" in the interface language.
BackButtonLabel backToGlobalLabel(const L10n& loc);
// The link-style button at the top of every selection panel.
QAbstractButton* backButton(std::function<void()> action, const BackButtonLabel& label, QWidget* parent);
// A full-width red button with the trash symbol.
QPushButton* destructiveButton(const std::string& text, const std::string& symbol, QWidget* parent);
// A button of text and symbol in the default or prominent (accent-filled) style.
QPushButton* symbolButton(const std::string& text, const std::string& symbol, bool prominent, QWidget* parent);
// A plain widget holding `rows`: a vertical stack without margins, 8 apart, for a group of rows
// that comes and goes as one.
QWidget* rowColumn(QWidget* parent, QVBoxLayout*& rows);
// A wrapping caption in the secondary colour.
QLabel* captionLabel(const std::string& text, QWidget* parent);

}  // namespace zv

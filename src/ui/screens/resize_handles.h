#pragma once
// The two drag handles of the editor: the sidebar handle between the centre column and the
// inspector sets `inspectorWidth`; the timeline handle under the canvas sets
// `timelineHeightScale`. Each change of a drag assigns the new value at once (the state's
// setter stores it); a drag computes every step from the value it started with.
//
// Main thread.

#include <optional>

#include <QWidget>

class QVariantAnimation;

namespace zv {

class AppState;

class SidebarResizeHandle : public QWidget {
    Q_OBJECT

public:
    static constexpr int stripWidth = 7;
    explicit SidebarResizeHandle(AppState& state, QWidget* parent = nullptr);
    // The inspector width when the current drag began; none between drags.
    std::optional<double> base() const { return base_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AppState& state_;
    std::optional<double> base_;
    std::optional<double> pressX_;  // global x of the press
};

class TimelineResizeHandle : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double tabOpacity READ tabOpacity WRITE setTabOpacity)

public:
    static constexpr int stripHeight = 14;
    explicit TimelineResizeHandle(AppState& state, QWidget* parent = nullptr);
    std::optional<double> base() const { return base_; }
    bool hovering() const { return hovering_; }
    double tabOpacity() const { return tabOpacity_; }
    void setTabOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void fadeTab();

    AppState& state_;
    std::optional<double> base_;
    std::optional<double> pressY_;
    bool hovering_ = false;
    double tabOpacity_ = 0;
    QVariantAnimation* fade_ = nullptr;
};

}  // namespace zv

#pragma once
// The recording screen (phases recording and finishing): a pulsing red dot with the title, the
// elapsed time, the clicks captured, the marker hint for manual zoom, a note that the window is
// not recorded, the live camera picture while the take has one, the take's warning while there
// is one, and Stop, which gives way to a spinner while the files are finished.
//
// Thread: main thread.

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include "app/app_state.h"
#include "l10n/l10n.h"

class QVBoxLayout;

namespace zv {

class ErrorBanner;
class GlassButton;
class SymbolView;
class ThemedLabel;

// The elapsed-time text: whole seconds (truncated) as "%02d:%02d" of minutes and seconds;
// minutes never wrap into hours. A non-finite or negative time reads 00:00.
QString elapsedText(double elapsed);

class RecordingView : public QWidget {
    Q_OBJECT

public:
    RecordingView(AppState& state, L10n& loc, QWidget* parent = nullptr);

    bool pulsing() const { return pulsing_; }
    QWidget* stopButton() const;
    QWidget* finishingIndicator() const { return finishing_.data(); }
    QWidget* cameraBox() const { return camera_.data(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildTitleRow();
    QWidget* buildBottom();
    void startPulse();
    void syncElapsed();
    void syncClicks();
    void syncHint();
    void syncCamera();
    void syncBottom();
    void syncBanner();
    void retranslate();

    AppState& state_;
    L10n& loc_;
    QVBoxLayout* column_ = nullptr;
    bool pulsing_ = false;
    QVariantAnimation pulse_;
    QWidget* dot_ = nullptr;
    ThemedLabel* title_ = nullptr;
    ThemedLabel* elapsed_ = nullptr;
    ThemedLabel* clicks_ = nullptr;
    QWidget* hint_ = nullptr;
    ThemedLabel* hintText_ = nullptr;
    ThemedLabel* windowNote_ = nullptr;
    QPointer<QWidget> camera_;
    QPointer<QWidget> cameraBadge_;
    QPointer<ThemedLabel> cameraBadgeText_;
    ErrorBanner* banner_ = nullptr;
    QWidget* bottom_ = nullptr;
    GlassButton* stop_ = nullptr;
    QPointer<QWidget> finishing_;
    ThemedLabel* finishingText_ = nullptr;
};

}  // namespace zv

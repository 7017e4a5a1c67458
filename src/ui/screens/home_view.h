#pragma once
// The home screen (phases idle and countdown): header with the theme and language menus, the
// four workflow steps, the record panel (Record button and capture inputs) or, during the
// countdown, the large countdown in its place, the state's error message and the links to the
// newest recording, the projects folder and the voice set-up sheet. An open that takes more
// than a moment says so above the links until it ends.
//
// The record panel is built each time the screen returns to it and removed during the
// countdown, so the capture inputs' appear and disappear actions run at those moments.
//
// Thread: main thread.

#include <QPointer>
#include <QWidget>

#include "app/app_state.h"
#include "l10n/l10n.h"
#include "ui/screens/record_button.h"

class QTimer;
class QVBoxLayout;

namespace zv {

class ErrorBanner;
class LinkButton;
class SymbolView;
class ThemedLabel;
class VisualEffectBackground;

class HomeView : public QWidget {
    Q_OBJECT

public:
    HomeView(AppState& state, L10n& loc, QWidget* parent = nullptr);

    // The record panel, or null during the countdown.
    QWidget* recordPanel() const { return panel_.data(); }
    // The countdown display, or null outside it.
    QWidget* countdown() const { return countdown_.data(); }
    RecordButton* recordButton() const { return recordButton_.data(); }
    ErrorBanner* errorBanner() const { return banner_; }
    bool hoveringRecord() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildPanel();
    QWidget* buildCountdown();
    QWidget* buildLinks();
    void syncOpeningNote();
    void syncCentre();
    void syncBanner();
    void syncZoomNote();
    void syncVoiceLink();
    void retranslate();

    AppState& state_;
    L10n& loc_;
    VisualEffectBackground* background_ = nullptr;
    QWidget* column_ = nullptr;
    QVBoxLayout* stack_ = nullptr;
    ThemedLabel* tagline_ = nullptr;
    QPointer<QWidget> panel_;
    QPointer<QWidget> countdown_;
    QPointer<RecordButton> recordButton_;
    QPointer<ThemedLabel> storyTitle_;
    QPointer<ThemedLabel> storyText_;
    QPointer<SymbolView> zoomSymbol_;
    QPointer<ThemedLabel> zoomNote_;
    QPointer<ThemedLabel> countdownTitle_;
    QPointer<ThemedLabel> countdownNumber_;
    ErrorBanner* banner_ = nullptr;
    ThemedLabel* openingNote_ = nullptr;
    QTimer* openingDelay_ = nullptr;
    LinkButton* openLast_ = nullptr;
    LinkButton* projects_ = nullptr;
    LinkButton* voice_ = nullptr;
};

}  // namespace zv

#pragma once
// The floating panel in the middle of the strip under the preview: which audio the preview plays
// (the recording's own, the dub or the narration), the dub's target language with its English
// accents, the voice in use, and the buttons of the voice-sample sheet, the narration sheet and
// the dub review. While a dub runs, the audio choice makes room for its progress.
//
// Thread: main thread.

#include <functional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/app_state.h"
#include "l10n/l10n.h"

class QLabel;
class QMenu;
class QToolButton;

namespace zv {

class SegmentedPicker;

// The dubbing commands the bar calls (the editor passes the state's own).
struct VoiceBarCommands {
    std::function<void(const std::string& code)> setAudioLanguage;
    std::function<void(const std::string& code)> setDubTargetLanguage;
    std::function<void()> openDubReview;
};

struct EnglishLocale {
    std::string code;
    QString text;
};
// "US", "UK", "AU" with their item texts, in menu order.
const std::vector<EnglishLocale>& englishLocales();

// The segment the audio language selects: "original", "narration" or "dub".
std::string audioSourceSegment(const std::string& audioLanguage);
// "Dubbing…", or "Dubbing…" and the step after one blank.
QString dubWorkingText(const L10n& loc, const std::string& dubStep);
// "EN-" and the accent for English, else the language's short label.
QString targetLanguageLabel(const std::string& dubTargetLang, const std::string& englishLocale);
// Sets the accent, saves it, then makes English the target, in that order (also when nothing
// would change).
void chooseEnglishAccent(AppState& state, const VoiceBarCommands& commands, const std::string& code);
// The voice dubs use back to the user's own: "auto" and no name, each saved; nothing when it
// already is.
void useMyVoice(AppState& state);
// Whether the review can open: not rendering, a dub plays and it has units.
bool dubReviewEnabled(const AppState& state);
QString dubReviewToolTip(const AppState& state, const L10n& loc);

class VoiceConversionBar : public QWidget {
    Q_OBJECT

public:
    VoiceConversionBar(AppState& state, L10n& loc, VoiceBarCommands commands, QWidget* parent = nullptr);

    SegmentedPicker* audioSourcePicker() const { return picker_; }
    QWidget* dubWorkingIndicator() const { return working_; }
    QLabel* dubWorkingLabel() const { return workingText_; }
    QToolButton* targetLanguageButton() const { return language_; }
    QMenu* targetLanguageMenu() const { return menu_; }
    QToolButton* myVoicePill() const { return pill_; }
    QToolButton* voiceSampleButton() const { return sample_; }
    QToolButton* narrationButton() const { return narration_; }
    QToolButton* dubReviewButton() const { return review_; }
    // Fills the language menu from the state as it is now (also done each time it opens).
    void rebuildMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void retranslate();
    AppState& state_;
    L10n& loc_;
    VoiceBarCommands commands_;
    SegmentedPicker* picker_;
    QWidget* working_;
    QLabel* workingText_;
    QToolButton* language_;
    QMenu* menu_;
    QToolButton* pill_;
    QToolButton* sample_;
    QToolButton* narration_;
    QToolButton* review_;
    std::vector<std::pair<std::string, QString>> segments_;
};

}  // namespace zv

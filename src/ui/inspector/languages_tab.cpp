/*
 * Builds the inspector's languages page once and afterwards keeps it in step with AppState through
 * refresh. The constructor lays out four sections. The first holds the preview picker, the target
 * picker and the generate button or progress view. The second holds the subtitle switch, the
 * review button and the stale-lines warning. The third is the narration hint, and the fourth holds
 * the dubbing-engine rows with their feedback line. Each user action writes to the state and then
 * calls refresh, which reads everything back through the languages rules and updates only what
 * changed. The preview picker is the one control that is replaced rather than updated, and only
 * when its option list changes.
 */
#include "ui/inspector/languages_tab.h"

#include <QHBoxLayout>

#include "app/app_state.h"
#include "dubbing/engine/dub_choice.h"
#include "l10n/l10n.h"
#include "ui/inspector/inspector_style.h"
#include "ui/kit/theme.h"
#include "ui/kit/wheel_focus.h"

namespace zv {

namespace {

QLabel* symbolLabel(const std::string& symbol, const QColor& color, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    // Draws a 13 px symbol at the label's device pixel ratio. An unknown symbol gives a null
    // pixmap and leaves the label empty.
    icon->setPixmap(inspector_style::symbolPixmap(symbol, color, 13, icon->devicePixelRatioF()));
    return icon;
}

QLabel* plainLabel(const std::string& text, const QFont& font, QWidget* parent)
{
    // Wrapping, and asking for the height its width needs, in the primary colour.
    QLabel* label = captionLabel(text, parent);
    label->setFont(font);
    // Takes the parent's palette in place of the secondary colour that captionLabel gives.
    label->setPalette(parent->palette());
    return label;
}

void setTextColor(QLabel* label, const QColor& color)
{
    // Copies the label's palette and changes only WindowText, so the other roles stay as they
    // were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

}  // namespace

LanguagesTab::LanguagesTab(AppState& state, QWidget* parent) : InspectorPage(parent), state_(state)
{
    const L10n& loc = state.l10n();

    // voiceLocalizationSection
    voiceRows_ = addSection(loc.tr("Voice Localization"), "globe");
    // lastGroup is the group that addSection just created, so the name lands on this section.
    lastGroup()->setObjectName("voiceLocalizationSection");
    previewTitle_ = plainLabel(loc.tr("Preview Audio"), inspector_style::calloutFont(), widget());
    voiceRows_->addWidget(previewTitle_);
    // Needs voiceRows_ and previewTitle_ already set, because the first build inserts the picker
    // right after the title.
    rebuildPreviewPicker();

    target_ = new QComboBox(widget());
    target_->setObjectName("targetLanguagePicker");
    target_->setFont(inspector_style::calloutFont());
    target_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With this policy the combo asks for room for six characters rather than its longest language
    // name, so the column can stay narrow.
    target_->setMinimumContentsLength(6);
    takeWheelOnlyWhenFocused(target_);
    for (const LanguageOption& option : targetLanguageOptions())
        target_->addItem(QString::fromStdString(option.label), QString::fromStdString(option.tag));
    connect(target_, &QComboBox::activated, this, [this](int i) {
        // activated fires only for the user's choice; a negative index is ignored.
        if (i < 0) return;
        // The tag stored as item data becomes the target, not the name shown.
        state_.setDubTargetLanguage(target_->itemData(i).toString().toStdString());
        refresh();
    });
    voiceRows_->addWidget(labelledRow(loc.tr("Target Language"), target_, widget()));

    // generateLanguageButton, or dubProgressView while a dub runs
    generate_ = symbolButton(loc.tr("Generate Language"), "waveform.and.person.filled", true, widget());
    generate_->setObjectName("generateLanguageButton");
    generate_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Dubs into the target the state holds at the moment of the click.
    connect(generate_, &QPushButton::clicked, this, [this] { state_.startDub(state_.dubTargetLang()); });
    voiceRows_->addWidget(generate_);
    progress_ = new QWidget(widget());
    progress_->setObjectName("dubProgressView");
    auto* progressRows = new QVBoxLayout(progress_);
    progressRows->setContentsMargins(0, 0, 0, 0);
    progressRows->setSpacing(8);
    auto* bar = new QProgressBar(progress_);
    bar->setRange(0, 0);  // indeterminate
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    // Starts empty; refresh fills it with the current step.
    progressText_ = plainLabel({}, inspector_style::monoDigitsFont(10), progress_);
    setTextColor(progressText_, inspector_style::secondary(progressText_));
    progressRows->addWidget(bar);
    progressRows->addWidget(progressText_);
    voiceRows_->addWidget(progress_);

    // captionsSection
    QVBoxLayout* captions = addSection(loc.tr("Captions & Translation"), "character.bubble");
    lastGroup()->setObjectName("captionsSection");
    auto* subtitleRow = new QWidget(widget());
    auto* subtitleLayout = new QHBoxLayout(subtitleRow);
    subtitleLayout->setContentsMargins(0, 0, 0, 0);
    subtitleLayout->setSpacing(6);
    auto* subtitleText = plainLabel(loc.t(L10nKey::subtitleToggle), inspector_style::calloutFont(), subtitleRow);
    subtitles_ = new SwitchToggle(subtitleRow);
    // The label's text also serves as the switch's accessible name.
    subtitles_->setAccessibleName(subtitleText->text());
    // The action flips the setting itself; the switch only shows it.
    connect(subtitles_, &SwitchToggle::clicked, this, [this] {
        // The refresh makes the switch show the state's value rather than its own flipped one.
        state_.toggleSubtitles();
        refresh();
    });
    subtitleLayout->addWidget(symbolLabel("captions.bubble", inspector_style::primary(subtitleRow), subtitleRow));
    subtitleLayout->addWidget(subtitleText, 1);
    subtitleLayout->addWidget(subtitles_, 0, Qt::AlignVCenter);
    captions->addWidget(subtitleRow);

    review_ = symbolButton(loc.tr("Edit Translation & Timing"), "text.badge.checkmark", false, widget());
    review_->setObjectName("reviewButton");
    connect(review_, &QPushButton::clicked, this, [this] { state_.openDubReview(); });
    captions->addWidget(review_);

    stale_ = new QWidget(widget());
    stale_->setObjectName("staleWarning");
    auto* staleLayout = new QHBoxLayout(stale_);
    staleLayout->setContentsMargins(0, 0, 0, 0);
    staleLayout->setSpacing(6);
    const QColor orange = Theme::color(ColorRole::orange);
    staleText_ = plainLabel({}, inspector_style::captionFont(), stale_);
    setTextColor(staleText_, orange);
    // Top alignment keeps the icon beside the first line when the warning wraps.
    staleLayout->addWidget(symbolLabel("exclamationmark.arrow.triangle.2.circlepath", orange, stale_), 0, Qt::AlignTop);
    staleLayout->addWidget(staleText_, 1);
    captions->addWidget(stale_);

    // narrationHint
    QVBoxLayout* narration = addSection({}, {});
    lastGroup()->setObjectName("narrationHint");
    narration_ = symbolButton(loc.t(L10nKey::narration), "text.bubble", false, widget());
    narration_->setObjectName("narrationButton");
    // Only sets the state's flag; the page does not refresh here.
    connect(narration_, &QPushButton::clicked, this, [this] { state_.showNarrationSheet = true; });
    narration->addWidget(narration_);
    narration->addWidget(captionLabel(
        loc.tr("Use narration when you want a rewritten script instead of a sentence-by-sentence translation."),
        widget()));

    // The dubbing engine's rows, hosted here with their feedback under them.
    QVBoxLayout* engine = addSection({}, {});
    lastGroup()->setObjectName("dubEngineRows");
    engine_ = new DubEngineRows(loc, widget());
    // The engine rows report results through this signal, and showFeedback colours the row and
    // shows it.
    connect(engine_, &DubEngineRows::feedback, this, &LanguagesTab::showFeedback);
    engine->addWidget(engine_);
    feedbackRow_ = new QWidget(widget());
    auto* feedbackLayout = new QHBoxLayout(feedbackRow_);
    feedbackLayout->setContentsMargins(0, 0, 0, 0);
    feedbackLayout->setSpacing(6);
    feedbackIcon_ = new QLabel(feedbackRow_);
    feedbackText_ = plainLabel({}, inspector_style::calloutFont(), feedbackRow_);
    feedbackText_->setObjectName("engineFeedback");
    // Beside its icon, also where the row is still as tall as a longer message before it.
    feedbackText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    feedbackLayout->addWidget(feedbackIcon_, 0, Qt::AlignTop);
    feedbackLayout->addWidget(feedbackText_, 1);
    // Hidden until the first feedback arrives. Nothing in this file hides it again; later messages
    // only replace the icon and text.
    feedbackRow_->hide();
    engine->addWidget(feedbackRow_);

    // Brings every control in line with the state before the page is first shown.
    refresh();
}

void LanguagesTab::showFeedback(const QString& text, bool ok)
{
    feedbackOK_ = ok;
    // Success shows green with a check; failure shows red with an exclamation mark.
    const QColor color = Theme::color(ok ? ColorRole::green : ColorRole::red);
    feedbackIcon_->setPixmap(inspector_style::symbolPixmap(ok ? "checkmark.circle.fill" : "exclamationmark.circle",
                                                           color, 13, feedbackIcon_->devicePixelRatioF()));
    feedbackText_->setText(text);
    feedbackRow_->show();
}

void LanguagesTab::rebuildPreviewPicker()
{
    std::vector<LanguageOption> options =
        previewAudioOptions(state_.dubTargetLang(), state_.hasNarration(), state_.l10n());
    // Skips the rebuild when the options are unchanged, so most refreshes keep the same picker.
    // With no picker yet, it always builds one.
    if (preview_ && options == previewOptions_) return;
    previewOptions_ = std::move(options);
    std::vector<std::string> labels;
    for (const auto& option : previewOptions_) labels.push_back(option.label);
    auto* picker = new FittingSegmentedPicker(
        labels,
        [this](int i) {
            // The picker never writes the audio language: the action decides (a missing dub starts).
            const std::string tag = previewOptions_.at(static_cast<std::size_t>(i)).tag;
            state_.setAudioLanguage(tag);
            refresh();
        },
        widget());
    picker->setObjectName("previewAudioPicker");
    picker->setAccessibleName(previewTitle_->text());
    // Finds the new picker's slot: the old picker's own slot, or on the first build the slot right
    // after the title. For example, the title at 0 with no picker gives 1, and a picker at 1 gives
    // 1 again.
    const int at = voiceRows_->indexOf(preview_ ? static_cast<QWidget*>(preview_) : previewTitle_) + (preview_ ? 0 : 1);
    if (preview_) {
        // The old picker is removed from the layout and deleted later. A rebuild can run from
        // inside that picker's own click handler, through refresh.
        voiceRows_->removeWidget(preview_);
        preview_->deleteLater();
    }
    voiceRows_->insertWidget(at, picker);
    preview_ = picker;
}

bool LanguagesTab::currentDub()
{
    // Caches the result: hasCurrentDub runs only when the project, target, status, voice or audio
    // language changed since the last call.
    const DubCheck check{state_.currentProject(), state_.dubTargetLang(), state_.dubStatus(), state_.dubVoice(),
                         state_.audioLanguage()};
    if (checked_ != check) {
        checked_ = check;
        // Without a project this is false, and the engine is not asked.
        hasCurrentDub_ = check.project && DubbingEngine::hasCurrentDub(*check.project, check.language);
    }
    return hasCurrentDub_;
}

void LanguagesTab::refresh()
{
    const L10n& loc = state_.l10n();
    // Rebuilds first, so that preview_ exists and previewOptions_ is current before the chosen
    // index is looked up.
    rebuildPreviewPicker();
    const auto chosen = chosenOption(previewOptions_, state_.audioLanguage());
    // An audio language that is not among the options shows no segment as chosen.
    preview_->setChosen(chosen ? static_cast<int>(*chosen) : -1);

    const auto target = chosenOption(targetLanguageOptions(), state_.dubTargetLang());
    const int targetIndex = target ? static_cast<int>(*target) : -1;
    // Set only when the index differs. setCurrentIndex does not emit activated, so this never
    // writes back to the state. An index of -1 clears the combo.
    if (target_->currentIndex() != targetIndex) target_->setCurrentIndex(targetIndex);

    const GenerateButtonState button = generateButtonState(state_.currentProject().has_value(), state_.phase(),
                                                           state_.dubStatus(), currentDub(), loc);
    generate_->setVisible(button.shown);
    progress_->setVisible(!button.shown);
    const QString label = QString::fromStdString(button.label);
    // The text, tooltip and accessible name change together, and only when the label switches
    // between Generate and Regenerate.
    if (generate_->text() != label) {
        generate_->setText(label);
        generate_->setToolTip(label);
        generate_->setAccessibleName(label);
    }
    generate_->setEnabled(button.enabled);
    const QString step = QString::fromStdString(dubProgressText(state_.dubStep(), loc));
    if (progressText_->text() != step) progressText_->setText(step);

    subtitles_->setChecked(state_.showSubtitles());
    // An empty unit list disables review, even while a dubbed language plays.
    review_->setEnabled(reviewButtonEnabled(state_.audioLanguage(), !state_.dubUnits().empty()));
    const auto staleText = staleLinesText(state_.staleUnitIDs().size(), loc);
    stale_->setVisible(staleText.has_value());
    // The text is updated only when there is a count, so a hidden warning keeps its old text.
    if (staleText) staleText_->setText(QString::fromStdString(*staleText));
}

}  // namespace zv

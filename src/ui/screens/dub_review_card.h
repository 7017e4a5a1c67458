#pragma once
// One sentence of the dub review: the start time, the source sentence, the translation field, the
// stale banner with its regenerate button, the length and speed of the spoken line (or, for a
// line without sound, a mark saying so) and the AI shorten button, on a card tinted red when the
// line is too long for its slot.
//
// A card is made once per opening of the sheet, for one unit id, and then updated in place from
// the state's values; it never rewrites its field with the text its own typing produced. Until
// its field is first used the card paints the translation (see dub_review_field.h).
//
// Thread: main thread.

#include <QAbstractButton>
#include <QVBoxLayout>
#include <QPointer>
#include <QVariantAnimation>
#include <functional>
#include <optional>

#include "model/dub_unit.h"
#include "ui/kit/theme.h"
#include "ui/screens/dub_review_field.h"

namespace zv {

class LinkButton;
class SymbolView;
class ThemedLabel;

// An indeterminate spinner: a turning arc in the secondary colour.
class ReviewSpinner : public QWidget {
    Q_OBJECT

public:
    explicit ReviewSpinner(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation turn_;
};

// The row's shorten button: borderless, 22 wide, the symbol "wand.and.stars" in its tint, or a
// small spinner while its line shortens.
class ShortenButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit ShortenButton(QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return busy_; }
    void setTint(ColorRole tint);
    ColorRole tint() const { return tint_; }

    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool busy_ = false;
    ColorRole tint_ = ColorRole::secondary;
    ReviewSpinner* spinner_ = nullptr;  // made when first busy
};

// What a card shows of the state besides its unit.
struct ReviewCardFlags {
    bool stale = false;
    bool shortening = false;
    bool regenerating = false;
    bool shortenEnabled = true;
    bool regenerateEnabled = true;
    bool editable = true;

    bool operator==(const ReviewCardFlags&) const = default;
};

class SentenceCard : public QWidget {
    Q_OBJECT

public:
    SentenceCard(const DubUnit& unit, QWidget* parent = nullptr);

    int unitID() const { return id_; }
    // Shows the unit and the flags; the field takes the unit's text only when the state's text
    // changed by other means than this field's own typing.
    void showUnit(const DubUnit& unit, const ReviewCardFlags& flags);
    // Texts of the interface language: the too-long mark, the shorten button's tooltip and name,
    // and the mark of a line without sound (shown in place of its length and speed, in orange).
    void setTexts(const QString& tooLong, const QString& shortenTip, const QString& noSound);

    // Called with the field's committed text after each change the user made.
    std::function<void(int id, const QString& text)> onEdit;
    std::function<void(int id)> onShorten;
    std::function<void(int id)> onRegenerate;

    // The translation field, made now if the card still shows its painted preview.
    TranslationField* field();
    // Whether the field has been made (the preview is gone).
    bool hasField() const { return field_ != nullptr; }
    // Filters the field's events (and the preview's until the field is made).
    void setFieldEventFilter(QObject* filter);
    ShortenButton* shortenButton() const { return shorten_; }
    // The stale banner and its regenerate button, made when a line first turns stale (or when
    // asked for): most lines of a review never show them.
    QWidget* staleBanner();
    LinkButton* regenerateButton();
    // The line's length and speed, or the no-sound mark.
    ThemedLabel* stretchLabel() const { return stretch_; }
    ThemedLabel* tooLongLabel() const { return tooLong_; }
    bool tooLong() const { return tooLongLook_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fieldChanged();
    // Puts the field in the preview's place (layout, focus chain) and gives it the focus, with
    // the cursor where a click landed.
    void activateField(Qt::FocusReason reason, std::optional<QPoint> click);
    void makeField();
    void makeBanner();
    // Shows the banner's part of the flags, on a banner that exists.
    void showBannerFlags(const ReviewCardFlags& flags);
    // The length column's first line for the unit: its length and speed, or the no-sound mark.
    void showLength(const DubUnit& unit);

    int id_;
    bool tooLongLook_ = false;
    bool syncing_ = false;  // the field takes the state's text: no edit
    bool sending_ = false;  // the field's own edit is reaching the state
    std::string shown_;  // the unit's text as this card last saw it in the state
    QString noSound_;
    // What showUnit last showed: a refresh of the whole list leaves the cards it did not change.
    std::optional<DubUnit> shownUnit_;
    ReviewCardFlags shownFlags_;
    ThemedLabel* time_;
    QVBoxLayout* texts_;
    TranslationPreview* preview_;  // until the field is made
    TranslationField* field_ = nullptr;
    QString accessibleName_;
    QPointer<QObject> fieldFilter_;
    QWidget* banner_ = nullptr;
    LinkButton* regenerate_ = nullptr;
    ReviewSpinner* regenerateSpinner_ = nullptr;
    ThemedLabel* stretch_;
    ThemedLabel* tooLong_;
    ShortenButton* shorten_;
};

}  // namespace zv

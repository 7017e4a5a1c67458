#pragma once
// The home screen's four workflow steps (Record, Polish, Localize, Publish), painted on one strip
// with chevrons between the cards. Titles and subtitles follow the interface language.
//
// Thread: main thread.

#include <QWidget>

#include "l10n/l10n.h"
#include "ui/kit/text_runs.h"

namespace zv {

class StepStrip : public QWidget, public TextRunSource {
    Q_OBJECT

public:
    explicit StepStrip(L10n& loc, QWidget* parent = nullptr);

    QList<TextRun> textRuns() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Card {
        QRect badge;
        QRect title;
        QRect subtitle;
        QString titleText;
        QString subtitleText;
        QString symbol;
    };
    std::vector<Card> layoutCards() const;
    std::vector<QRect> chevrons() const;

    L10n& loc_;
};

}  // namespace zv

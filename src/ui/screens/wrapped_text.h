#pragma once
// Plain text wrapped to the widget's width, at most `maxLines` lines for each of its paragraphs
// (a line feed starts one: a take's warning and a later failure are both seen); the last line
// shown of a paragraph ends in an ellipsis when text is left over. Never read as markup.
//
// Main thread.

#include <QColor>
#include <QString>
#include <QWidget>

#include "ui/kit/text_runs.h"

namespace zv {

class WrappedText : public QWidget, public TextRunSource {
    Q_OBJECT

public:
    explicit WrappedText(int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColor(QColor color);
    // The lines as drawn (the last one elided when cut).
    QStringList shownLines() const { return lines(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Each shown line; cutting the text to the lines is on purpose.
    QList<TextRun> textRuns() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList lines(int width) const;
    int firstLineTop(int count) const;

    int maxLines_;
    QString text_;
    QColor color_;
};

}  // namespace zv

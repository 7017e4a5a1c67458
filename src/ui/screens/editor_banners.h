#pragma once
// The editor's reporting rows: the error banner (the state's error message), the hint banner
// (a short English phrase shown translated, fading in and out) and the export status area
// (progress while an export runs, then the done banner with Open Video and Show in Folder).
//
// Each row hides itself when it has nothing to show. Main thread.

#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QVariantAnimation;

namespace zv {

class AppState;
class L10n;
class WrappedText;

class EditorErrorBanner : public QWidget {
    Q_OBJECT

public:
    EditorErrorBanner(AppState& state, QWidget* parent = nullptr);
    void refresh();
    QString message() const;

private:
    AppState& state_;
    QLabel* icon_;
    WrappedText* text_;
};

class HintBanner : public QWidget {
    Q_OBJECT

public:
    HintBanner(AppState& state, L10n& loc, QWidget* parent = nullptr);
    void refresh();
    QString message() const;
    double opacity() const;

private:
    AppState& state_;
    L10n& loc_;
    QLabel* icon_;
    WrappedText* text_;
    QGraphicsOpacityEffect* fade_;
    QVariantAnimation* animation_;
    bool shown_ = false;
};

class ExportStatusArea : public QWidget {
    Q_OBJECT

public:
    ExportStatusArea(AppState& state, L10n& loc, QWidget* parent = nullptr);
    void refresh();

    QProgressBar* progressBar() const { return bar_; }
    QString percentText() const;
    QString batchText() const;
    QPushButton* openVideoButton() const { return openVideo_; }
    QPushButton* showInFolderButton() const { return showInFolder_; }
    bool showsProgress() const;
    bool showsDoneBanner() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppState& state_;
    L10n& loc_;
    QStackedLayout* pages_;
    QWidget* progressRow_;
    QWidget* doneBanner_;
    QProgressBar* bar_;
    QLabel* percent_;
    QLabel* batch_;
    QLabel* doneIcon_;
    QLabel* doneText_;
    QPushButton* openVideo_;
    QPushButton* showInFolder_;
};

}  // namespace zv

#pragma once
// The home screen's error banner: an orange warning symbol and the state's message as stored
// (plain text, wrapped), on a faint rounded background at most 480 wide. Shown while a message
// is set, also an empty one.
//
// Thread: main thread.

#include <QWidget>

class QLabel;

namespace zv {

class ErrorBanner : public QWidget {
    Q_OBJECT

public:
    explicit ErrorBanner(QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QLabel* messageLabel() const { return message_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* message_ = nullptr;
};

}  // namespace zv

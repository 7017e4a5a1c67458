#pragma once
// A pop-up picker of devices: a first interface item (shown in full, never elided) and then
// device names as the system gives them, elided in the closed picker with the full name as its
// tooltip. Refilling the list never reports a choice; only the user's choice does.
//
// Thread: main thread.

#include <QComboBox>
#include <functional>

namespace zv {

class DevicePicker : public QComboBox {
    Q_OBJECT

public:
    explicit DevicePicker(QWidget* parent = nullptr);

    // Replaces the items: (title, value) with the interface item first; marks `selected`
    // (none marked when no item has it). Reports nothing.
    void refill(const std::vector<std::pair<QString, QVariant>>& items, const QVariant& selected);
    // Marks the item with `value`. Reports nothing.
    void select(const QVariant& value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    std::function<void(const QVariant&)> onChoose;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTip();
    int fixedPartWidth() const;
};

}  // namespace zv

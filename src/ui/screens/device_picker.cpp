/*
 * A combo box of devices that tells its owner only about choices the user makes. The constructor,
 * refill and select each keep signals from reaching onChoose, and each of them calls updateTip
 * whenever the current item changes. The size hints are sized to the first item's text alone.
 * paintEvent draws the frame and then the current text, elided in the middle to fit the edit
 * field.
 */
#include "ui/screens/device_picker.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextDocument>

#include "ui/kit/theme.h"
#include "ui/kit/wheel_focus.h"

namespace zv {

DevicePicker::DevicePicker(QWidget* parent) : QComboBox(parent)
{
    setFont(Theme::font(TextStyle::body));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    takeWheelOnlyWhenFocused(this);
    // activated is emitted only for the user's own choice, never for setCurrentIndex, so onChoose
    // never hears programmatic changes; the index check drops the −1 of an empty list.
    connect(this, &QComboBox::activated, this, [this](int index) {
        updateTip();
        if (onChoose && index >= 0) onChoose(itemData(index));
    });
}

void DevicePicker::refill(const std::vector<std::pair<QString, QVariant>>& items, const QVariant& selected)
{
    // The blocker silences currentIndexChanged and the other signals while clear and addItem move
    // the current index.
    const QSignalBlocker quiet(this);
    clear();
    for (const auto& [title, value] : items) addItem(title, value);
    select(selected);
    // The size hint depends on the first item's text, so a new list must tell the layout to ask
    // again.
    updateGeometry();
}

void DevicePicker::select(const QVariant& value)
{
    const QSignalBlocker quiet(this);
    setCurrentIndex(findData(value));
    updateTip();
}

void DevicePicker::updateTip()
{
    // Only a device's own name may be elided.
    const bool device = currentIndex() > 0;
    setProperty("zvMayElide", device);
    // A device names itself: its name is shown as written, never read as markup.
    setToolTip(device ? Qt::convertFromPlainText(currentText(), Qt::WhiteSpaceNoWrap) : QString());
}

int DevicePicker::fixedPartWidth() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return std::max(24, width() - field.width());
}

QSize DevicePicker::minimumSizeHint() const
{
    // Room for the interface item in full; devices elide.
    const QFontMetrics metrics(font());
    // Only item 0's text counts. For example, 100 px of text asks the style for 108 px of
    // contents, and the width is then raised to at least 140.
    const int text = count() > 0 ? metrics.horizontalAdvance(itemText(0)) : 0;
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QSize contents(text + 8, metrics.height());
    QSize size = style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, this);
    size.setWidth(std::max(size.width(), text + 40));
    return size;
}

QSize DevicePicker::sizeHint() const { return minimumSizeHint(); }

void DevicePicker::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The frame and arrow are drawn first from the unchanged option; only the label is elided,
    // middle-out, to the edit field's width.
    option.currentText = QFontMetrics(font()).elidedText(option.currentText, Qt::ElideMiddle, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace zv

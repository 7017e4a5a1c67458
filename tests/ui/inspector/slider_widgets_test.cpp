// The slider controls as widgets: pointer input, what the track draws, the rows' read-outs,
// unity snap and reset, and the label that wraps before it elides.

#include <cmath>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "base/settings_store.h"
#include "inspector_harness.h"
#include "l10n/l10n.h"
#include "support/temp_dir.h"
#include "ui/inspector/param_slider.h"
#include "ui/kit/theme.h"

namespace zv {
namespace {

using namespace zv::testing;

// The thumb on the track's middle row around `x`: its width (white coverage summed over the
// run of whitish pixels, so antialiased edges count by their share) and its centre.
struct Thumb {
    double width = 0;
    double centre = 0;
};
Thumb thumbAround(const QImage& image, int x, int y)
{
    auto whiteness = [&](int px) {
        const QColor c = image.pixelColor(px, y);
        return std::min({c.red(), c.green(), c.blue()}) / 255.0;
    };
    int left = x, right = x;
    while (left > 0 && whiteness(left - 1) > 0.5) --left;
    while (right + 1 < image.width() && whiteness(right + 1) > 0.5) ++right;
    // The partly covered pixels just outside the run.
    double width = right - left + 1;
    if (left > 0) width += whiteness(left - 1) > 0.25 ? whiteness(left - 1) : 0;
    if (right + 1 < image.width()) width += whiteness(right + 1) > 0.25 ? whiteness(right + 1) : 0;
    return {width, (left + right + 1) / 2.0};
}

bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class TrackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        track.setRange({0, 10});
        track.resize(216, FilledSliderTrack::trackHeight);  // w = 200
        track.setOnChange([this](double v) { values.push_back(v); });
        // A dark backdrop so that the white thumb stands out.
        QPalette palette = track.palette();
        palette.setColor(QPalette::Window, Qt::black);
        track.setPalette(palette);
        track.setAutoFillBackground(true);
        track.show();
    }
    QImage shot() { return track.grab().toImage(); }

    FilledSliderTrack track;
    std::vector<double> values;
};

TEST_F(TrackTest, ClickDragPastBothEndsAndRelease)
{
    press(&track, {8 + 50, 8});  // a quarter of the way, no movement
    ASSERT_EQ(values.size(), 1u);
    EXPECT_DOUBLE_EQ(values.back(), 2.5);
    EXPECT_TRUE(track.dragging());
    moveHeld(&track, {-40, 8});
    EXPECT_EQ(values.back(), 0);
    moveHeld(&track, {900, 8});
    EXPECT_EQ(values.back(), 10);
    release(&track, {900, 8});
    EXPECT_FALSE(track.dragging());
    EXPECT_EQ(track.value(), 0);  // the track shows what its owner sets, nothing on its own
}

TEST_F(TrackTest, FillEndsAtTheValueWithTheThumbCentredThere)
{
    track.setValue(6);  // f = 0.6: the fill ends 120 px into the track
    const QImage idle = shot();
    const int centre = 8 + 120;
    const Thumb thumb = thumbAround(idle, centre, 8);
    EXPECT_NEAR(thumb.width, 13, 1.5);
    EXPECT_NEAR(thumb.centre, centre, 1);
    EXPECT_DOUBLE_EQ(track.fillEnd(), centre);
    const QColor accent = Theme::color(ColorRole::accent);
    EXPECT_TRUE(near(idle.pixelColor(centre - 12, 8), accent)) << idle.pixelColor(centre - 12, 8).name().toStdString();
    EXPECT_FALSE(near(idle.pixelColor(centre + 12, 8), accent));  // groove past the thumb
    EXPECT_TRUE(near(idle.pixelColor(8 + 2, 8), accent));

    // Pressed: 16 px across once the 0.1 s animation ran; back to 13 after release.
    // The animation runs on the event loop, as slowly as a busy machine lets it.
    const auto thumbWidthNear = [&](double width) {
        return QTest::qWaitFor([&] { return std::abs(thumbAround(shot(), centre, 8).width - width) <= 1.5; }, 60000);
    };
    press(&track, {centre, 8});
    EXPECT_TRUE(thumbWidthNear(16));
    EXPECT_NEAR(thumbAround(shot(), centre, 8).width, 16, 1.5);
    release(&track, {centre, 8});
    EXPECT_TRUE(thumbWidthNear(13));
    EXPECT_NEAR(thumbAround(shot(), centre, 8).width, 13, 1.5);

    // Above the range: thumb at the end, full fill; the value itself is untouched.
    track.setValue(40);
    EXPECT_NEAR(thumbAround(shot(), 8 + 200, 8).centre, 8 + 200, 1);
    EXPECT_EQ(track.value(), 40);
}

struct Settings {
    TempDir dir;
    SettingsStore settings{dir / "settings.json"};
    L10n loc{settings, [] { return std::vector<std::string>{"en"}; }};
};

TEST(SliderRowTest, ParamSliderWritesUnclampedAndReadsOut)
{
    double stored = 0.15;
    int writes = 0;
    ParamSlider slider("Size", {[&] { return stored; }, [&](double v) { stored = v, ++writes; }}, {0.15, 0.45},
                       "%.0f%%", 100);
    slider.resize(340, 24);
    slider.show();
    EXPECT_EQ(slider.readoutText(), "15%");
    FilledSliderTrack* track = slider.track();
    press(track, {-20, 8});
    EXPECT_EQ(stored, 0.15);
    moveHeld(track, {track->width() + 30.0, 8});
    EXPECT_EQ(stored, 0.45);
    EXPECT_EQ(slider.readoutText(), "45%");
    release(track, {0, 8});
    EXPECT_EQ(writes, 2);
    // Clicking the read-out does nothing; a value changed elsewhere shows on refresh.
    QTest::mouseClick(slider.readout(), Qt::LeftButton);
    EXPECT_EQ(writes, 2);
    stored = 4;
    slider.refresh();
    EXPECT_EQ(slider.readoutText(), "400%");
    EXPECT_EQ(track->value(), 4);
}

TEST(SliderRowTest, VolumeSnapsToUnityAndResets)
{
    Settings s;
    double gain = 0.5;
    VolumeSlider slider(s.loc, "Original Volume", {[&] { return gain; }, [&](double v) { gain = v; }});
    slider.resize(340, 24);
    slider.show();
    EXPECT_EQ(slider.readoutText(), "-50%");
    FilledSliderTrack* track = slider.track();
    const double w = track->trackWidth();
    auto at = [&](double value) { return QPointF(FilledSliderTrack::inset + w * value / 2, 8); };
    press(track, at(0.3));
    moveHeld(track, at(1.02));
    release(track, at(1.02));
    EXPECT_EQ(gain, 1.0);
    EXPECT_EQ(slider.readoutText(), "100%");
    press(track, at(0.96));
    release(track, at(0.96));
    EXPECT_NEAR(gain, 0.96, 1e-9);
    EXPECT_EQ(slider.readoutText(), "-4%");
    gain = 2.4;  // stored elsewhere: drawn at the end, read as +100%
    slider.refresh();
    EXPECT_EQ(track->value(), 2);
    EXPECT_EQ(slider.readoutText(), "+100%");
    EXPECT_EQ(slider.readout()->toolTip(), "Click to reset to 100%");
    QTest::mouseClick(slider.readout(), Qt::LeftButton);
    EXPECT_EQ(gain, 1.0);
    EXPECT_EQ(slider.readoutText(), "100%");
}

// A label a little too wide for its row takes a second line, broken between words or after a
// Japanese phrase, never inside a word; past two lines the rest is cut on the second one.
TEST(SliderRowTest, LongLabelWrapsOntoTwoLinesThenElides)
{
    struct Case {
        QString label;
        QString shown;  // at a width one pixel short of the whole text
    };
    const Case cases[] = {
        {"Volumen del doblaje", "Volumen del\ndoblaje"},
        {"Fade de entrada da música", "Fade de entrada da\nmúsica"},
        {"カーソルの不透明度", "カーソルの\n不透明度"},
        {"音楽のフェードアウト", "音楽の\nフェードアウト"},
        {"音乐淡出", "音乐淡\n出"},
        {"음악 페이드 아웃", "음악 페이드\n아웃"},
    };
    for (const Case& c : cases) {
        ElidedLabel label;
        label.setFont(Theme::font(TextStyle::callout));
        label.setMaximumLines(SliderRow::labelLines);
        label.setFixedWidth(label.fontMetrics().horizontalAdvance(c.label) - 1);
        label.setFullText(c.label);
        label.show();
        EXPECT_EQ(label.text(), c.shown) << c.label.toStdString();
        EXPECT_FALSE(label.isElided()) << c.label.toStdString();
        EXPECT_GE(label.height(), 2 * label.fontMetrics().lineSpacing()) << c.label.toStdString();
    }

    double v = 1;
    ParamSlider shortRow("Size", {[&] { return v; }, [&](double x) { v = x; }}, {0, 2}, "%.1f", 1);
    ParamSlider longRow("Mirror the selfie view of the camera picture", {[&] { return v; }, [&](double x) { v = x; }},
                        {0, 2}, "%.1f", 1);
    for (ParamSlider* row : {&shortRow, &longRow}) {
        row->resize(340, 24);
        row->show();
    }
    EXPECT_EQ(longRow.label()->width(), SliderRow::labelWidth);
    EXPECT_FALSE(shortRow.label()->isElided());
    EXPECT_EQ(shortRow.label()->text(), "Size");
    EXPECT_TRUE(longRow.label()->isElided());
    const QStringList lines = longRow.label()->text().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(QString("Mirror the selfie view of the camera picture").startsWith(lines[0]));
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    EXPECT_EQ(longRow.label()->toolTip(), "Mirror the selfie view of the camera picture");
    // Screen readers meet the track as a slider named by the row's label.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(longRow.track());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Mirror the selfie view of the camera picture");
    ASSERT_NE(accessible->valueInterface(), nullptr);
    EXPECT_EQ(accessible->valueInterface()->currentValue().toDouble(), 1.0);
}

}  // namespace
}  // namespace zv

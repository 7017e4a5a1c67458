// The home screen and its capture inputs over a real state with capture fakes.

#include <filesystem>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "screen_harness.h"
#include "support/text_check.h"
#include "ui/kit/switch_toggle.h"
#include "ui/kit/theme_menu.h"
#include "ui/screens/device_picker.h"
#include "ui/screens/error_banner.h"
#include "ui/screens/home_view.h"
#include "ui/screens/input_pickers.h"
#include "ui/screens/mic_level_bar.h"
#include "ui/screens/record_button.h"

namespace zv::testing {
namespace {

using namespace std::chrono_literals;
using Phase = AppState::Phase;

// Returns null whenever the shown page is not the home screen.
HomeView* home(ContentView& view) { return qobject_cast<HomeView*>(view.page()); }

TEST(HomeView, AppearRefreshesDevicesThenStartsTheMeterAndTheCountdownStopsIt)
{
    ScreenHarness h;
    auto& s = h.make();
    ContentView& view = h.show();
    // Runs the queued work that follows the page appearing, such as the device refresh and the
    // meter start.
    drainMainQueue();
    ASSERT_NE(home(view), nullptr);
    ASSERT_NE(home(view)->recordPanel(), nullptr);
    // The lists were read before the meter's first start, which followed on the default mic.
    ASSERT_FALSE(h.catalog.events.empty());
    EXPECT_EQ(h.catalog.events.front(), 0u);
    ASSERT_EQ(h.project.meter.starts.size(), 1u);
    // The first start carries no device id, which means the default microphone.
    EXPECT_EQ(h.project.meter.starts[0], std::nullopt);
    EXPECT_TRUE(h.project.meter.running);
    h.project.meter.report(0.5);
    // A level reported by the meter lands in the state's micLevel.
    EXPECT_DOUBLE_EQ(s.micLevel(), 0.5);

    s.startCountdown();
    ScreenHarness::settle();
    // The countdown replaces the record panel and the pickers, stops the meter and drops the level
    // to 0.
    EXPECT_EQ(home(view)->recordPanel(), nullptr);
    ASSERT_NE(home(view)->countdown(), nullptr);
    EXPECT_EQ(view.page()->findChild<InputPickers*>(), nullptr);
    EXPECT_FALSE(h.project.meter.running);
    EXPECT_DOUBLE_EQ(s.micLevel(), 0.0);
    auto* number = view.page()->findChild<QLabel*>(QStringLiteral("countdownNumber"));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->text(), QStringLiteral("3"));
    h.project.clock.advance(900ms);
    // After 900 ms on the fake clock, the number reads 2.
    EXPECT_EQ(number->text(), QStringLiteral("2"));

    // Back to idle (a start that fails): the panel and the meter come back.
    QWidget* page = view.page();
    s.phase = Phase::idle;
    ScreenHarness::settle();
    drainMainQueue();
    // Going back to idle keeps the same page object. The panel returns and the meter starts a
    // second time.
    EXPECT_EQ(view.page(), page);
    EXPECT_NE(home(view)->recordPanel(), nullptr);
    EXPECT_EQ(home(view)->countdown(), nullptr);
    EXPECT_EQ(h.project.meter.starts.size(), 2u);
    EXPECT_TRUE(h.project.meter.running);
}

TEST(HomeView, AWindowBeingDestroyedStopsTheMeterAndWritesNoState)
{
    // The window sets the application's palette; the tests after this one keep theirs.
    struct PaletteKept {
        QPalette palette = QApplication::palette();
        ~PaletteKept() { QApplication::setPalette(palette); }
    } kept;
    ScreenHarness h;
    auto& s = h.make();
    Theme::attach(&s);
    auto window = std::make_unique<MainWindow>(s);
    window->setContent(new ContentView(s, *h.project.loc));
    window->show();
    ScreenHarness::settle();
    drainMainQueue();
    ASSERT_NE(window->findChild<InputPickers*>(), nullptr);
    ASSERT_TRUE(h.project.meter.running);

    // An ordinary hide stops the meter and drops the level.
    h.project.meter.report(0.5);
    // An ordinary hide stops the meter and drops the level to 0.
    window->hide();
    EXPECT_FALSE(h.project.meter.running);
    EXPECT_DOUBLE_EQ(s.micLevel(), 0.0);
    window->show();
    ScreenHarness::settle();
    drainMainQueue();
    ASSERT_TRUE(h.project.meter.running);

    // The teardown's hides stop the meter too, but no field changes while the window goes.
    h.project.meter.report(0.7);
    std::vector<StateField> changed;
    QObject::connect(&s, &AppState::changed, [&changed](StateField f) { changed.push_back(f); });
    // Destroying the window stops the meter, yet micLevel keeps 0.7 and no change signal fires.
    window.reset();
    EXPECT_FALSE(h.project.meter.running);
    EXPECT_DOUBLE_EQ(s.micLevel(), 0.7);
    // The streamed message is built only when the check fails, and then changed has at least one
    // entry for front() to read.
    EXPECT_TRUE(changed.empty()) << changed.size() << " fields changed, the first " << static_cast<int>(changed.front());
}

TEST(HomeView, UnpluggedMicrophoneReadsSystemDefaultAndTheMeterRunsOnTheDefault)
{
    ScreenHarness h;
    auto& s = h.make();
    s.selectedMicID = std::string("mic-gone");
    // Clearing the starts first means only the starts made by this view are counted.
    h.project.meter.starts.clear();
    ContentView& view = h.show();
    drainMainQueue();
    auto* pickers = view.page()->findChild<InputPickers*>();
    ASSERT_NE(pickers, nullptr);
    // The missing device id is replaced by "", which the picker shows as System Default, and the
    // meter runs on the default.
    EXPECT_EQ(s.selectedMicID(), "");
    EXPECT_EQ(pickers->micPicker()->currentText(), QStringLiteral("System Default"));
    ASSERT_FALSE(h.project.meter.starts.empty());
    EXPECT_EQ(h.project.meter.starts.back(), std::nullopt);
    // No camera: only the default; the display picker lists Main Display then the catalogue's.
    EXPECT_EQ(pickers->cameraPicker()->count(), 1);
    EXPECT_EQ(pickers->displayPicker()->itemText(0), QStringLiteral("Main Display"));
    EXPECT_EQ(pickers->displayPicker()->itemText(1), QString::fromUtf8("Screen · 1920×1080"));

    // Choosing the present microphone through the picker stores it; a refill writes nothing.
    pickers->micPicker()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the test emits it by hand as a user's pick.
    emit pickers->micPicker()->activated(1);
    EXPECT_EQ(s.selectedMicID(), "mic-usb");
    FieldSpy spy(s, StateField::selectedMicID);
    s.availableMics = std::vector<DeviceEntry>{{"mic-usb", "USB Microphone"}, {"mic-2", "Second"}};
    // Refilling the list keeps the selection and writes no change to the field.
    EXPECT_EQ(spy.count, 0);
    EXPECT_EQ(pickers->micPicker()->currentText(), QStringLiteral("USB Microphone"));

    // A device's name is outside text: its tooltip shows it as written.
    s.availableMics = std::vector<DeviceEntry>{{"mic-usb", "<b>Studio</b> & Co"}};
    QTextDocument tip;
    tip.setHtml(pickers->micPicker()->toolTip());
    // The tooltip is HTML. Parsed back, it gives the raw name, so the name was escaped rather than
    // read as markup.
    EXPECT_EQ(tip.toPlainText(), QStringLiteral("<b>Studio</b> & Co"));
    EXPECT_TRUE(pickers->micPicker()->property("zvMayElide").toBool());
}

TEST(HomeView, SwitchesDisablePickersAndDimTheLevelBar)
{
    ScreenHarness h;
    auto& s = h.make();
    ContentView& view = h.show();
    drainMainQueue();
    auto* pickers = view.page()->findChild<InputPickers*>();
    ASSERT_NE(pickers, nullptr);
    pickers->cameraSwitch()->click();
    EXPECT_FALSE(s.recordCamera());
    // Turning the camera off disables its picker.
    EXPECT_FALSE(pickers->cameraPicker()->isEnabled());
    pickers->micSwitch()->click();
    EXPECT_FALSE(s.recordMic());
    EXPECT_FALSE(pickers->micPicker()->isEnabled());
    EXPECT_TRUE(pickers->levelBar()->dimmed());
    // Turning the microphone off disables its picker, dims the level bar and stops the meter.
    EXPECT_FALSE(h.project.meter.running);
    EXPECT_EQ(pickers->micSwitch()->accessibleName(), QStringLiteral("Microphone"));
}

TEST(HomeView, BannerFollowsTheMessageAndTheZoomNoteTheMode)
{
    ScreenHarness h;
    auto& s = h.make();
    ContentView& view = h.show();
    HomeView* screen = home(view);
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->errorBanner()->isVisible());
    s.errorMessage = std::string();
    // An empty message still shows the banner: what counts is whether a message is present, not
    // its content.
    EXPECT_TRUE(screen->errorBanner()->isVisible());
    // Outside text is plain: markup shows as written.
    s.errorMessage = std::string("<b>raw.mov</b> could not be written");
    EXPECT_EQ(screen->errorBanner()->messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(screen->errorBanner()->messageLabel()->text(), QStringLiteral("<b>raw.mov</b> could not be written"));
    s.errorMessage = std::nullopt;
    EXPECT_FALSE(screen->errorBanner()->isVisible());

    auto* note = view.page()->findChild<QLabel*>(QStringLiteral("zoomNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Automatic click zoom is on"));
    for (const char* mode : {"manual", "Auto", ""}) {
        s.recordZoomMode = std::string(mode);
        // Any mode other than the default's, including "Auto" and an empty string, gives the
        // manual note.
        EXPECT_EQ(note->text(), QStringLiteral("Manual zoom markers are on")) << mode;
    }
}

// Open Last Recording on a take that the disk could not hold (an empty "raw.mov") says why.
TEST(HomeView, OpenLastRecordingOnAnEmptyTakeSaysWhy)
{
    ScreenHarness h;
    const auto take = h.project.addProject("rec_20240315_181500");
    // Truncates the take's raw.mov to zero bytes.
    std::filesystem::resize_file(take / "raw.mov", 0);
    auto& s = h.make();
    ContentView& view = h.show();
    auto* link = view.page()->findChild<QAbstractButton*>(QStringLiteral("openLastLink"));
    ASSERT_NE(link, nullptr);
    link->click();
    ASSERT_TRUE(waitFor([&] { return home(view)->errorBanner()->isVisible(); }, 60s));
    EXPECT_EQ(home(view)->errorBanner()->messageLabel()->text(), QStringLiteral("Recording is empty or damaged"));
    // The failed open leaves the phase at idle.
    EXPECT_EQ(s.phase(), Phase::idle);
}

TEST(HomeView, AnOpenThatTakesMoreThanAMomentSaysSo)
{
    ScreenHarness h;
    auto& s = h.make();
    ContentView& view = h.show();
    auto* note = view.page()->findChild<QLabel*>(QStringLiteral("openingNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible());

    // A quick open shows nothing; a longer one shows the note until it ends.
    s.openingProject = true;
    // Setting and clearing the flag quickly shows nothing, even after events settle.
    EXPECT_FALSE(note->isVisible());
    s.openingProject = false;
    ScreenHarness::settle();
    EXPECT_FALSE(note->isVisible());
    s.openingProject = true;
    // A flag left set shows the note after a delay, so the test waits.
    EXPECT_TRUE(waitFor([&] { return note->isVisible(); }, 10s));
    EXPECT_EQ(note->text(), QStringLiteral("Opening the project…"));
    s.openingProject = false;
    // Clearing the flag hides the note at once.
    EXPECT_FALSE(note->isVisible());
}

TEST(HomeView, RecordButtonStartsTheCountdownAndShrinksItsDotOnHover)
{
    ScreenHarness h;
    auto& s = h.make();
    ContentView& view = h.show();
    RecordButton* button = home(view)->recordButton();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(home(view)->hoveringRecord());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_TRUE(home(view)->hoveringRecord());
    const QSize size = button->size();
    // Hovering shrinks the dot to about 0.93 while the button's size stays the same.
    EXPECT_TRUE(waitFor([&] { return button->dotScale() <= 0.9301; }, 10s));
    EXPECT_EQ(button->size(), size);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    // Leaving lets the dot grow back to 1.
    EXPECT_TRUE(waitFor([&] { return button->dotScale() >= 0.9999; }, 10s));

    button->click();
    EXPECT_EQ(s.phase(), Phase::countdown);
}

TEST(HomeView, ThemeToggleRepaintsTheScreen)
{
    ScreenHarness h;
    auto& s = h.make();
    s.theme = std::string("dark");
    ContentView& view = h.show();
    const QImage dark = view.grab().toImage();
    auto* toggle = view.page()->findChild<ThemeMenu*>();
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    EXPECT_EQ(s.theme(), "light");
    ScreenHarness::settle();
    const QImage light = view.grab().toImage();
    // Pixel (5, 5) must get more than 100 lightness brighter after the switch.
    EXPECT_GT(QColor(light.pixel(5, 5)).lightness(), QColor(dark.pixel(5, 5)).lightness() + 100);
}

TEST(MicLevelBar, PaintsTheLevelWidthAndColour)
{
    struct Case {
        double level;
        int width;
        bool orange;
    };
    // The widths fit level × 64 with a minimum of 4: 0.85 gives 54.4, read as 54. The colour turns
    // orange between 0.85 and 0.86.
    for (const Case& c : {Case{0, 4, false}, Case{0.85, 54, false}, Case{0.86, 55, true}, Case{1, 64, true}}) {
        MicLevelBar bar;
        bar.setLevel(c.level);
        // Count the columns whose middle pixel is the level's colour.
        const QColor wanted = Theme::color(c.orange ? ColorRole::orange : ColorRole::green);
        const auto columns = [&] {
            // The image starts black, so columns the bar does not paint never match the level's
            // colour.
            QImage image(bar.size(), QImage::Format_ARGB32);
            image.fill(Qt::black);
            bar.render(&image);
            int count = 0;
            for (int x = 0; x < image.width(); ++x) {
                const QColor p = image.pixelColor(x, 3);
                // A column counts when each channel of its pixel on row 3 lies within 40 of the
                // wanted colour.
                if (std::abs(p.red() - wanted.red()) < 40 && std::abs(p.green() - wanted.green()) < 40 &&
                    std::abs(p.blue() - wanted.blue()) < 40)
                    ++count;
            }
            return count;
        };
        // The width glides on the event loop, as slowly as a busy machine lets it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(columns() - c.width) <= 2; }, 60000)) << c.level;
        EXPECT_NEAR(columns(), c.width, 2) << c.level;
    }
}

}  // namespace
}  // namespace zv::testing

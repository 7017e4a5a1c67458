// The strip's texts in every interface language at the narrowest editor (a 1000 px window
// beside a 560 px inspector) and at a wide one.

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "screens_fixture.h"
#include "support/text_check.h"
#include "ui/kit/theme.h"
#include "ui/screens/transport_bar.h"

namespace zv::testing {
namespace {

TEST(StripTexts, EveryLanguageFitsTheNarrowAndWideEditor)
{
    ProjectHarness h;
    auto& s = h.make();
    s.inspectorWidth = 560.0;
    s.dubTargetLang = std::string("en");
    s.hasNarration = true;
    // The editor's own backdrop, which the strip's colours are made for.
    Theme::attach(&s);
    QWidget column;
    QPalette backdrop = column.palette();
    backdrop.setColor(QPalette::Window, Theme::color(ColorRole::windowBackground));
    column.setPalette(backdrop);
    column.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(16, 8, 16, 8);  // the centre column's padding around the strip
    auto* bar = new TransportBar(s, *h.loc, [] {}, {}, &column);
    layout->addWidget(bar);
    layout->addStretch(1);
    column.show();
    for (const int windowWidth : {1000, 1600}) {
        const int columnWidth = windowWidth - static_cast<int>(s.inspectorWidth());
        column.resize(columnWidth, 300);
        for (AppLanguage language :
             {AppLanguage::en, AppLanguage::zh, AppLanguage::ja, AppLanguage::es, AppLanguage::pt, AppLanguage::ko}) {
            ASSERT_TRUE(h.loc->setLanguage(language).has_value());
            QApplication::processEvents();
            column.adjustSize();
            column.resize(columnWidth, column.heightForWidth(columnWidth) > 0 ? column.heightForWidth(columnWidth)
                                                                             : column.sizeHint().height());
            ASSERT_TRUE(settleLayouts());
            const auto problems = checkTexts(&column);
            EXPECT_TRUE(problems.empty()) << windowWidth << " px, language " << int(language) << "\n"
                                          << describe(problems);
            if (windowWidth == 1600) {
                const QWidget* voice = bar->voiceConversionBar();
                const int centre = voice->mapTo(bar, QPoint(voice->width() / 2, 0)).x();
                EXPECT_NEAR(centre, bar->width() / 2, 2) << int(language);
            }
        }
    }
}

}  // namespace
}  // namespace zv::testing

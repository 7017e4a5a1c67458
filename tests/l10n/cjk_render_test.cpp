#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <memory>

#include "l10n/l10n.h"

namespace zv {
namespace {

// The interface's Chinese, Japanese and Korean texts must draw with real glyphs from the installed
// fonts, not the empty boxes a missing font gives.
class CjkRenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QGuiApplication::instance()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "l10n_tests";
            static char* argv[] = {name, nullptr};
            app_ = std::make_unique<QGuiApplication>(argc, argv);
        }
    }

    // Torn down with the suite: destroying it during static destruction would outlive Qt's own state.
    static void TearDownTestSuite() { app_.reset(); }

    static inline std::unique_ptr<QGuiApplication> app_;
};

TEST_F(CjkRenderTest, TableTextsDrawWithRealGlyphs) {
    const struct {
        AppLanguage language;
        L10nKey key;
    } cases[] = {
        {AppLanguage::zh, L10nKey::errEmptyRecording},
        {AppLanguage::ja, L10nKey::writingFile},
        {AppLanguage::ko, L10nKey::warnNoMicDevice},
    };
    for (const auto& c : cases) {
        const std::string_view stored = L10n::keyTables().at(c.language).at(c.key);
        const QString text = QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()));
        SCOPED_TRACE(text.toStdString());
        QFont font("Noto Sans CJK SC");
        font.setPixelSize(28);

        // Every glyph Qt shapes for the text, after font fallback, must exist in the font it came from.
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const auto runs = layout.glyphRuns();
        ASSERT_FALSE(runs.isEmpty());
        int checkedCharacters = 0;
        for (const QGlyphRun& run : runs) {
            for (quint32 glyph : run.glyphIndexes()) EXPECT_NE(glyph, 0u) << "missing glyph (.notdef)";
        }
        for (const uint codePoint : text.toUcs4()) {
            if (codePoint < 0x3000) continue;  // the CJK ideographs, kana, hangul and full-width punctuation
            bool supported = false;
            for (const QGlyphRun& run : runs) {
                const QFontMetrics metrics(QFont(run.rawFont().familyName()));
                supported = supported || (run.rawFont().supportsCharacter(codePoint) && metrics.inFontUcs4(codePoint));
            }
            EXPECT_TRUE(supported) << "U+" << std::hex << codePoint;
            ++checkedCharacters;
        }
        EXPECT_GT(checkedCharacters, 3);

        // And drawing it puts ink on the canvas.
        QImage image(QFontMetrics(font).horizontalAdvance(text) + 20, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QRect(10, 0, image.width() - 20, image.height()), Qt::AlignVCenter, text);
        }
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) inked += qGray(image.pixel(x, y)) < 128;
        }
        EXPECT_GT(inked, 200) << "too little ink for " << text.size() << " characters";
    }
}

}  // namespace
}  // namespace zv

/*
 * Splits UTF-8 text into grapheme clusters with Qt's boundary finder. The text goes through a
 * QString, and each cluster is turned back into UTF-8.
 */
#include "dubbing/engine/jobs/graphemes.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace zv::DubbingEngine::detail {

std::vector<std::string> graphemes(const std::string& text)
{
    std::vector<std::string> out;
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        // The end > start check means a zero-length span between two boundaries never adds an
        // empty string.
        if (end > start) out.push_back(s.mid(start, end - start).toStdString());
        start = end;
    }
    return out;
}

}  // namespace zv::DubbingEngine::detail

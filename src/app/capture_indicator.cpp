#include "app/capture_indicator.h"

#include "capture/indicator_views.h"
#include "capture/recording_indicator.h"

namespace zv {

CaptureIndicator::CaptureIndicator() : indicator_(std::make_unique<RecordingIndicator>())
{
    // onStop is set by the flow after construction; read it when the button is pressed.
    indicator_->onStop = [this] {
        if (onStop) onStop();
    };
}

CaptureIndicator::~CaptureIndicator() = default;

void CaptureIndicator::show(CaptureRect regionTL, double primaryPointHeight)
{
    // Showing restarts the count at 0; keep what the flow has counted already.
    const int kept = indicator_->clicks();
    indicator_->show(regionTL, primaryPointHeight);
    indicator_->setClicks(kept);
}

void CaptureIndicator::hide() { indicator_->hide(); }

void CaptureIndicator::setClicks(int clicks) { indicator_->setClicks(clicks); }

int CaptureIndicator::clicks() const { return indicator_->clicks(); }

void CaptureIndicator::showWarning(const std::string& text)
{
    indicator_->showWarning(QString::fromStdString(text));
}

std::optional<std::string> CaptureIndicator::warning() const
{
    const RecNoteView* note = indicator_->warningWindow();
    return note ? std::optional(note->text().toStdString()) : std::nullopt;
}

}  // namespace zv

#include "app/capture_content_chooser.h"

#include "platform/capture_platform.h"
#include "platform/window_chooser.h"

namespace zv {

CaptureContentChooser::CaptureContentChooser()
    : chooser_(std::make_unique<WindowChooser>(linuxCapturePlatform().content))
{
    chooser_->onFilter = [this](ContentFilter filter) {
        if (observer_) observer_->didUpdateWithFilter(std::move(filter));
    };
    chooser_->onCancel = [this] {
        if (observer_) observer_->didCancel();
    };
    chooser_->onStartFailed = [this](Error error) {
        if (observer_) observer_->startDidFail(error);
    };
}

CaptureContentChooser::~CaptureContentChooser() = default;

void CaptureContentChooser::addObserver(std::shared_ptr<ContentPickerObserver> observer)
{
    observer_ = std::move(observer);
}

// The dialog is shown and answered by itself; there is nothing to switch on or off.
void CaptureContentChooser::setActive(bool) {}

void CaptureContentChooser::present() { chooser_->present(); }

}  // namespace zv

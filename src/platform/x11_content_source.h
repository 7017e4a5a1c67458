#pragma once
// The shareable content of an X11 session: RandR monitors (the primary one first) and the
// window manager's client windows (EWMH) with their owning process. A Wayland session
// (XDG_SESSION_TYPE=wayland) fails like an unreadable display: its X server sees only X programs.

#include <string>

#include "platform/capture_content.h"

namespace zv {

class X11ContentSource final : public ShareableContentSource {
public:
    // `display` empty: $DISPLAY.
    explicit X11ContentSource(std::string display = {}) : display_(std::move(display)) {}
    Result<ShareableContent> shareableContent() override;

private:
    std::string display_;
};

}  // namespace zv

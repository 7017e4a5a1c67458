#pragma once
// The caption pictures of one cue list around the time being drawn: drawn just ahead of the
// frames that need them and dropped once those frames are past, so that memory holds a few
// pictures whatever the number of cues.
//
// A frame asks for the picture at its source time. The picture comes from the window when it is
// there; otherwise the frame draws it (or waits for the helper thread already drawing it). Each
// request then hands the cues starting within the next second to the helper thread, so that
// during playback a cue's picture is ready before its first frame, and drops the pictures of cues
// that ended more than a second before or start long after that time (a jump back in the
// preview). Pictures are shared handles: one dropped while a frame still draws it stays alive for
// that frame.
//
// Times are source seconds. The first cue in list order that holds a time and can be drawn is
// the one shown, as with a list of pictures drawn up front.
//
// Threads: `pictureAt` may run on any number of frame threads at once; the helper thread starts
// with the first request that has cues to draw ahead and ends with the window.

#include "render/subtitle_images.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zv {

class SubtitleWindow {
public:
    SubtitleWindow() = default;
    explicit SubtitleWindow(SubtitlePainter painter);
    ~SubtitleWindow();
    SubtitleWindow(const SubtitleWindow&) = delete;
    SubtitleWindow& operator=(const SubtitleWindow&) = delete;

    const SubtitlePainter& painter() const { return painter_; }
    bool empty() const { return painter_.cues().empty(); }

    // The picture shown at source time `t`, or null when no cue that can be drawn holds it.
    std::shared_ptr<const TimedImage> pictureAt(double t) const;

    // Whether the picture of cue `index` is drawn and held now.
    bool holds(size_t index) const;
    // The number of pictures held now.
    size_t heldCount() const;

    // How far ahead pictures are drawn, and how many at most; how long after its end a cue's
    // picture is kept.
    static constexpr double kAheadSeconds = 1.0;
    static constexpr size_t kAheadCues = 12;
    static constexpr double kBehindSeconds = 1.0;
    // No more pictures than this are held (the nearest to the latest time win).
    static constexpr size_t kMaxHeld = 40;

private:
    enum class State { none, drawing, held, undrawable };
    struct Entry {
        State state = State::none;
        std::shared_ptr<const TimedImage> picture;
    };

    std::shared_ptr<const TimedImage> obtain(std::unique_lock<std::mutex>& lock, size_t index) const;
    std::shared_ptr<const TimedImage> drawInto(std::unique_lock<std::mutex>& lock, size_t index) const;
    void planAhead(double t) const;
    void dropAround(double t) const;
    void drawAhead(std::stop_token stop) const;

    SubtitlePainter painter_;
    std::vector<size_t> byStart_;  // cue indexes by start time, list order among equal starts

    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    mutable std::vector<Entry> entries_;
    mutable std::vector<size_t> held_;   // indexes whose state is `held`
    mutable std::deque<size_t> ahead_;   // cues for the helper thread to draw
    mutable double latest_ = 0;          // the time of the latest request
    mutable std::jthread helper_;
};

}  // namespace zv

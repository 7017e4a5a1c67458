/*
 * Keeps the caption pictures of one cue list near the latest requested time: cues are drawn on
 * demand by the frames or ahead of time by a helper thread, and pictures far from that time are
 * dropped. All shared state (entries_, held_, ahead_, latest_) is guarded by mutex_. The painter
 * runs with the lock released, and an entry marked drawing makes other callers wait on changed_
 * instead of drawing it twice. Each request finds its cue, then lets planAhead queue the cues
 * starting soon for drawAhead, and lets dropAround trim held_, first by time and then by count.
 */
#include "render/subtitle_window.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

// How far a cue lies from time t: 0 while it holds t, else the gap to its nearer end.
double distanceFrom(const SubCue& cue, double t)
{
    if (t < cue.start) return cue.start - t;
    if (t > cue.end) return t - cue.end;
    // This line is also reached when a bound is NaN, because every comparison with NaN is false;
    // such a cue counts as infinitely far, so the count trim drops it first.
    return std::isnan(cue.start) || std::isnan(cue.end) ? INFINITY : 0;
}

}  // namespace

SubtitleWindow::SubtitleWindow(SubtitlePainter painter) : painter_(std::move(painter))
{
    const std::vector<SubCue>& cues = painter_.cues();
    entries_.resize(cues.size());
    byStart_.resize(cues.size());
    for (size_t i = 0; i < cues.size(); ++i) byStart_[i] = i;
    // Sorted once here so planAhead can binary-search the cues starting after a time; the sort is
    // stable, so equal starts keep list order.
    std::stable_sort(byStart_.begin(), byStart_.end(), [&](size_t a, size_t b) {
        // Cues without a usable start go last; nothing ever draws them ahead.
        const double sa = std::isnan(cues[a].start) ? INFINITY : cues[a].start;
        const double sb = std::isnan(cues[b].start) ? INFINITY : cues[b].start;
        return sa < sb;
    });
}

SubtitleWindow::~SubtitleWindow()
{
    // Stops the helper before entries_, mutex_ and changed_ go away; request_stop wakes its
    // stop-token wait on changed_, so join returns.
    if (helper_.joinable()) {
        helper_.request_stop();
        helper_.join();
    }
}

std::shared_ptr<const TimedImage> SubtitleWindow::pictureAt(double t) const
{
    const std::vector<SubCue>& cues = painter_.cues();
    if (cues.empty()) return nullptr;
    std::shared_ptr<const TimedImage> shown;
    std::unique_lock lock(mutex_);
    // Non-finite times are not recorded, so latest_ keeps the last finite time for the count trim
    // in drawInto.
    if (std::isfinite(t)) latest_ = t;
    // Walks in list order, not start order: the first cue holding t that can be drawn wins, and an
    // undrawable one is skipped for the next. A cue with a NaN bound fails the test and never
    // shows.
    for (size_t i = 0; i < cues.size(); ++i) {
        if (!(cues[i].start <= t && t <= cues[i].end)) continue;
        if ((shown = obtain(lock, i))) break;
    }
    if (std::isfinite(t)) {
        planAhead(t);
        dropAround(t);
    }
    return shown;
}

std::shared_ptr<const TimedImage> SubtitleWindow::obtain(std::unique_lock<std::mutex>& lock, size_t index) const
{
    // The wait releases the lock while another thread draws this cue. Afterwards the state is
    // none, held or undrawable; a picture dropped in the meantime shows up as none and is drawn
    // again.
    changed_.wait(lock, [&] { return entries_[index].state != State::drawing; });
    if (entries_[index].state == State::none) return drawInto(lock, index);
    return entries_[index].picture;
}

std::shared_ptr<const TimedImage> SubtitleWindow::drawInto(std::unique_lock<std::mutex>& lock, size_t index) const
{
    // The entry is marked drawing before unlocking so that others wait in obtain, or skip it in
    // drawAhead, rather than paint it a second time.
    entries_[index].state = State::drawing;
    lock.unlock();
    std::optional<TimedImage> drawn = painter_.draw(index);
    lock.lock();
    Entry& entry = entries_[index];
    std::shared_ptr<const TimedImage> picture;
    if (drawn) {
        picture = std::make_shared<const TimedImage>(std::move(*drawn));
        entry.picture = picture;
        entry.state = State::held;
        held_.push_back(index);
        // The trim is around the latest request's time, not this cue's. The local handle keeps
        // this picture alive even if the trim drops its entry.
        if (held_.size() > kMaxHeld) dropAround(latest_);
    } else {
        // Undrawable is final: obtain returns the entry's null picture, and planAhead never queues
        // the cue again.
        entry.state = State::undrawable;
    }
    changed_.notify_all();
    return picture;
}

void SubtitleWindow::planAhead(double t) const
{
    const std::vector<SubCue>& cues = painter_.cues();
    // The queue is rebuilt on every request, so after a seek the old plans are replaced rather
    // than added to.
    ahead_.clear();
    // Starts at the first cue beginning strictly after t; cues already started are drawn on
    // demand. Example: at t = 10 with starts 9, 10.5, 11 and 12, it takes 10.5 and 11 (up to 11),
    // at most 12 cues.
    auto it = std::upper_bound(byStart_.begin(), byStart_.end(), t,
                               [&](double time, size_t i) { return time < cues[i].start; });
    for (; it != byStart_.end() && cues[*it].start <= t + kAheadSeconds && ahead_.size() < kAheadCues; ++it)
        if (entries_[*it].state == State::none) ahead_.push_back(*it);
    if (ahead_.empty()) return;
    // The helper starts lazily on the first request with work to hand over and then serves the
    // window for its whole life.
    if (!helper_.joinable()) helper_ = std::jthread([this](std::stop_token stop) { drawAhead(stop); });
    changed_.notify_all();
}

void SubtitleWindow::dropAround(double t) const
{
    const std::vector<SubCue>& cues = painter_.cues();
    const auto drop = [&](size_t index) {
        entries_[index].state = State::none;
        entries_[index].picture.reset();
    };
    // This first pass works by time. Example: at t = 20, a cue ending at 18.9 is past (below 19),
    // and one starting at 22.1 is far ahead (above 22).
    std::erase_if(held_, [&](size_t i) {
        const bool past = cues[i].end < t - kBehindSeconds;
        const bool farAhead = cues[i].start > t + kAheadSeconds + kBehindSeconds;
        if (past || farAhead) drop(i);
        return past || farAhead;
    });
    // This second pass runs only while the count is still over kMaxHeld: cues are kept nearest
    // first by distanceFrom, ties keep their current order, and the rest are dropped.
    if (held_.size() <= kMaxHeld) return;
    std::stable_sort(held_.begin(), held_.end(),
                     [&](size_t a, size_t b) { return distanceFrom(cues[a], t) < distanceFrom(cues[b], t); });
    for (size_t k = kMaxHeld; k < held_.size(); ++k) drop(held_[k]);
    held_.resize(kMaxHeld);
}

void SubtitleWindow::drawAhead(std::stop_token stop) const
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, stop, [&] { return !ahead_.empty(); });
        // The stop-token wait also returns on a stop with the queue still empty, so the stop is
        // checked before ahead_ is read.
        if (stop.stop_requested()) return;
        const size_t index = ahead_.front();
        ahead_.pop_front();
        // A cue that was drawn on demand, or is being drawn, since it was queued is skipped.
        if (entries_[index].state == State::none) drawInto(lock, index);
    }
}

bool SubtitleWindow::holds(size_t index) const
{
    std::lock_guard lock(mutex_);
    return index < entries_.size() && entries_[index].state == State::held;
}

size_t SubtitleWindow::heldCount() const
{
    std::lock_guard lock(mutex_);
    return held_.size();
}

}  // namespace zv

#pragma once
// Play or pause: what the play button and a click on the picture both do.
//
// Main thread.

namespace zv {

class AppState;

// Pauses while playing, plays otherwise.
void togglePlayback(AppState& state);

}  // namespace zv

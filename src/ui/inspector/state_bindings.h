#pragma once
// Bindings of the inspector's controls to the state's settings records: a control never edits
// a field in place, it writes a whole new record through the record's setter.

#include <functional>

#include "app/app_state.h"
#include "ui/inspector/param_slider.h"

namespace zv {

// A copy of `params` changed by `edit`, assigned through the params setter.
inline void writeParams(AppState& state, const std::function<void(RenderParams&)>& edit)
{
    RenderParams next = state.params();
    edit(next);
    state.params = next;
}

inline DoubleBinding paramsBinding(AppState& state, double RenderParams::*field)
{
    return {[&state, field] { return state.params().*field; },
            [&state, field](double v) { writeParams(state, [&](RenderParams& p) { p.*field = v; }); }};
}

inline DoubleBinding audioBinding(AppState& state, double AudioSettings::*field)
{
    return {[&state, field] { return state.audioSettings().*field; },
            [&state, field](double v) {
                AudioSettings next = state.audioSettings();
                next.*field = v;
                state.audioSettings = next;
            }};
}

}  // namespace zv

// Pointer smoothing over one minute of moves at growing density. Time per event should stay
// flat (linear smoothing): the reported complexity should read about N, never N^2.
// Run: build/bench/cursor_track_bench
#include "render/cursor_track.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace zv;

std::vector<MouseEvent> oneMinuteOfMoves(int count)
{
    std::vector<MouseEvent> list;
    list.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        list.push_back(MouseEvent{i * (60.0 / count), std::string(MouseEventType::move), double(i % 1920), double(i % 1080)});
    return list;
}

void SmoothPointerTrack(benchmark::State& state)
{
    const std::vector<MouseEvent> events = oneMinuteOfMoves(int(state.range(0)));
    for (auto _ : state) {
        const CursorTrack track(events);
        benchmark::DoNotOptimize(track.xs().data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(SmoothPointerTrack)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

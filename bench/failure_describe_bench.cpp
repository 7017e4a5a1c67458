// Describing failures that quote long service replies: a keyed failure (as the providers make
// them) and a bare description of the old form, from 10 kB to 1 MB, in Spanish. Time must grow
// linearly with the reply's length (before, a 1 MB reply took minutes).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/service_text.h"
#include "base/settings_store.h"
#include "l10n/l10n.h"

namespace {

zv::L10n& spanish()
{
    static zv::SettingsStore settings(std::filesystem::temp_directory_path() / "zv_failure_describe_bench.json");
    static zv::L10n store(settings, [] { return std::vector<std::string>{"es"}; });
    return store;
}

std::string reply(std::int64_t bytes) { return std::string(static_cast<std::size_t>(bytes), 'q') + " API key not set"; }

// A failure made as the providers make it: the reply is bounded once, when the failure is made.
void BM_KeyedFailure(benchmark::State& state)
{
    const std::string words = reply(state.range(0));
    const zv::ServiceKeys keys{"minimax-key-0001"};
    for (auto _ : state) {
        const zv::Error error =
            zv::failureError("Zorvella.DubV5", 61, "MiniMax synthesis failed: %@", {zv::serviceText(words, keys)});
        benchmark::DoNotOptimize(spanish().describe(error));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KeyedFailure)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A bare description matched against every failure row (the path that froze the window).
void BM_BareDescription(benchmark::State& state)
{
    const std::string description = "HTTP 500 " + reply(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(spanish().describe(std::string_view(description)));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareDescription)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The worst bare description: no row matches, so every row's every pattern is tried.
void BM_UnmatchedDescription(benchmark::State& state)
{
    std::string description;
    while (description.size() < static_cast<std::size_t>(state.range(0))) description += "(%@ API key not set) ";
    for (auto _ : state) benchmark::DoNotOptimize(spanish().describe(std::string_view(description)));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnmatchedDescription)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Quoting a reply that hides what it says among characters that show nothing: a key's
// characters spread apart by them (the masking looks past them) and a reply of nothing else (the
// cleaning reads it all). Time must grow at most linearly with the reply's length.
void BM_QuotedInvisibleReply(benchmark::State& state)
{
    const std::string key = "minimax-key-0001";
    std::string words;
    const bool spread = state.range(1) != 0;
    while (words.size() < static_cast<std::size_t>(state.range(0))) {
        if (!spread) {
            words += "\u200B\t";
            continue;
        }
        for (std::size_t c = 0; c + 1 < key.size(); ++c) {
            words += key[c];
            for (int gap = 0; gap < 16; ++gap) words += "\u200B\u034F\t";
        }
        words += 'X';  // the last character differs: no key, every start followed to its end
    }
    const zv::ServiceKeys keys{key};
    for (auto _ : state) benchmark::DoNotOptimize(zv::quotedServiceText(words, keys));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QuotedInvisibleReply)
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {0, 1}})
    ->ArgNames({"bytes", "spread"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

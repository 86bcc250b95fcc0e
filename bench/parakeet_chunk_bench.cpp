// One 20 s chunk through the speech engine on generated graphs of the real model's widths
// (encoder width 1024, prediction state 2 x 640, 1,025 tokens + 5 durations, 250 frames).
// The figure that matters is outside_run_share: the part of a chunk's time spent in our own
// code (tensors, frame copies, the greedy loop, text) rather than inside the runtime's Run.
#include "meetings/parakeet/parakeet_model.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

using namespace norvalesk::meetings::parakeet;

constexpr std::int32_t blank = 1024;
constexpr std::size_t frame_samples = 1280;

// Speech-like density: about five tokens a second, some frames skipped by durations, pauses.
std::vector<float> twenty_seconds() {
    struct Frame {
        std::int32_t token;
        std::int32_t duration;
    };
    const Frame cycle[] = {{1, 1}, {2, 1}, {3, 2}, {7, 1}, {blank, 1}, {4, 0}, {5, 1}, {blank, 1}, {blank, 1}, {9, 1}};
    std::vector<float> out;
    for (std::size_t frame = 0; out.size() < 320'000; ++frame) {
        const auto& f = cycle[frame % std::size(cycle)];
        const float level = static_cast<float>(blank - f.token) / 1000.0F;
        const float wiggle = static_cast<float>(f.duration) / 10.0F;
        for (std::size_t i = 0; i < frame_samples && out.size() < 320'000; ++i)
            out.push_back(level + (i % 2 == 0 ? wiggle : -wiggle));
    }
    return out;
}

void BM_ChunkOutsideRun(benchmark::State& state) {
    auto model = ParakeetModel::load(NORVALESK_PARAKEET_BENCH_MODELS);
    if (!model) {
        state.SkipWithError(model.error().c_str());
        return;
    }
    const auto samples = twenty_seconds();
    (void)model->transcribe_chunk(samples); // first runs allocate and warm up

    norvalesk::meetings::parakeet::ort::RunClock clock;
    model->measure_runs(&clock);
    std::chrono::nanoseconds total{0};
    std::size_t characters = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        auto text = model->transcribe_chunk(samples);
        total += std::chrono::steady_clock::now() - started;
        if (!text) {
            state.SkipWithError(text.error().c_str());
            return;
        }
        characters = text->size();
        benchmark::DoNotOptimize(text);
    }
    model->measure_runs(nullptr);
    const double iterations = static_cast<double>(state.iterations());
    const double total_ms = std::chrono::duration<double, std::milli>(total).count();
    const double inside_ms = std::chrono::duration<double, std::milli>(clock.inside_run).count();
    state.counters["chunk_ms"] = total_ms / iterations;
    state.counters["runs_per_chunk"] = static_cast<double>(clock.runs) / iterations;
    state.counters["outside_run_ms"] = (total_ms - inside_ms) / iterations;
    state.counters["outside_run_share_pct"] = 100.0 * (total_ms - inside_ms) / total_ms;
    state.counters["text_bytes"] = static_cast<double>(characters);
}
} // namespace

// --chunks N: how many chunks are timed (10 unless given; 1 runs the set-up through).
int main(int argc, char** argv) {
    long chunks = 10;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--chunks" && i + 1 < argc) chunks = std::max(1L, std::atol(argv[++i]));
        else rest.push_back(argv[i]);
    }
    benchmark::RegisterBenchmark("BM_ChunkOutsideRun", BM_ChunkOutsideRun)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(chunks)
        ->UseRealTime();
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

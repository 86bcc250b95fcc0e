// The meetings library as the meetings view reads it: the list of a large library and the
// detail of a long meeting, straight from a real SQLite file.
#include "meetings/library_commands.hpp"
#include "meetings/records_text.hpp"
#include "support/allocator.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace {

using namespace norvalesk;
using namespace norvalesk::meetings;

constexpr int library_meetings = 10'000;
constexpr int meeting_segments = 5'000;
const std::string long_meeting = "00000000-0000-4000-8000-000000000000";

std::string meeting_id(int n) {
    std::string digits = std::to_string(n);
    return "5b0e8f4c-1d2a-4c3b-9e7f-" + std::string(12 - digits.size(), '0') + digits;
}

std::string stamp(int n) {
    // Distinct, ordered start times: one meeting per minute from 2025-01-01.
    char text[32];
    int minutes = n % 60, hours = (n / 60) % 24, day = n / 1440;
    std::snprintf(text, sizeof text, "2025-%02d-%02dT%02d:%02d:00Z", 1 + day / 28, 1 + day % 28, hours, minutes);
    return text;
}

void must(const Status& status) {
    if (!status) {
        std::cerr << "bench set-up failed: " << status.error() << '\n';
        std::exit(1);
    }
}

template<typename T>
T must(Result<T> result) {
    if (!result) must(Status(failure(result.error())));
    return std::move(*result);
}

// A library in a folder of its own, removed at exit.
struct Library {
    std::filesystem::path folder;
    std::unique_ptr<MeetingsState> state;
    ~Library() {
        state.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// One library for every benchmark, filled inside a single transaction.
MeetingsState& library() {
    static Library library = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "norvalesk-bench-XXXXXX").string();
        std::filesystem::path folder = ::mkdtemp(pattern.data());
        std::shared_ptr<MeetingStore> shared = must(MeetingStore::open(folder / "meetings.db"));

        auto filling = must(must(shared->lock())->begin());
        for (int n = 0; n < library_meetings; ++n) {
            const std::string id = n == 0 ? long_meeting : meeting_id(n);
            must(shared->create_meeting({id, "Reunião " + std::to_string(n), "recorded", stamp(n),
                                         (folder / "audio" / (id + ".wav")).string(), "", std::nullopt}));
            must(shared->set_devices(id, "Microfone embutido", std::string("captura de sistema")));
            must(shared->finish_meeting(id, stamp(n + 1), 60'000, SystemAudio::Heard));
        }
        for (int s = 0; s < meeting_segments; ++s) {
            const bool mic = s % 3 != 0;
            must(shared->insert_segment(long_meeting, s * 1500, s * 1500 + 1200, mic ? "mic" : "system",
                                             mic ? "eu" : "remoto",
                                             "o prazo combinado é a próxima semana, conforme o contrato",
                                             Attribution::Sure, "Parakeet pt-BR (int8)"));
        }
        must(shared->upsert_speaker(long_meeting, "eu", "Dra. Ana"));
        must(shared->upsert_speaker(long_meeting, "remoto", "Cliente"));
        must(shared->save_minutes(long_meeting, std::string(4000, 'm'), MinutesAuthor::Generated));
        must(filling.commit());
        return Library{folder, std::make_unique<MeetingsState>(folder / "audio", shared, ModelManager::open(folder / "models"))};
    }();
    return *library.state;
}

// The figures are the commands' whole cost, what the page waits for: the read and the compact JSON
// text the command answers. The "_read" ones are the SQLite part alone.
void BM_meetings_list(benchmark::State& state) {
    auto& meetings = library();
    for (auto _ : state) {
        auto listed = meetings_list(meetings);
        if (!listed || listed->size() != library_meetings) state.SkipWithError("wrong list");
        auto text = json_text(*listed);
        benchmark::DoNotOptimize(text);
    }
}

void BM_meetings_list_read(benchmark::State& state) {
    auto& meetings = library();
    for (auto _ : state) {
        auto listed = meetings_list(meetings);
        if (!listed || listed->size() != library_meetings) state.SkipWithError("wrong list");
        benchmark::DoNotOptimize(listed);
    }
}

void BM_meetings_get(benchmark::State& state) {
    auto& meetings = library();
    for (auto _ : state) {
        auto detail = meetings_get(meetings, long_meeting);
        if (!detail || detail->segments.size() != meeting_segments) state.SkipWithError("wrong detail");
        auto text = json_text(*detail);
        benchmark::DoNotOptimize(text);
    }
}

void BM_meetings_get_read(benchmark::State& state) {
    auto& meetings = library();
    for (auto _ : state) {
        auto detail = meetings_get(meetings, long_meeting);
        if (!detail || detail->segments.size() != meeting_segments) state.SkipWithError("wrong detail");
        benchmark::DoNotOptimize(detail);
    }
}

BENCHMARK(BM_meetings_list)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_meetings_list_read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_meetings_get)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_meetings_get_read)->Unit(benchmark::kMillisecond);

} // namespace

// As the program runs: its main sets the allocator up the same way.
int main(int argc, char** argv) {
    norvalesk::support::keep_freed_memory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

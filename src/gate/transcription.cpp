/*
 * Measures how fast a local engine keeps up with a live microphone. run opens the capture, then
 * repeatedly sleeps for a window, takes what has arrived, has the engine transcribe it and emits
 * the partial result, while gathering all the audio. After the set length it stops the capture,
 * saves the audio through finalize_capture and adds the latency figures to the evidence. The sink
 * is where the capture and this loop meet.
 */
#include "gate/transcription.hpp"

#include "gate/finalize.hpp"
#include "gate/stand_in_engine.hpp"
#include "shell/application.hpp"
#include "support/text.hpp"

#include <algorithm>
#include <thread>

namespace norvalesk::gate::transcription {

namespace {

using Steady = std::chrono::steady_clock;

// Cuts off the fraction, so 1.9 ms counts as 1, and turns a negative span into 0 before the
// unsigned cast.
std::uint64_t whole_ms(Steady::duration elapsed) {
    const auto count = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

std::uint64_t wall_clock_ms() {
    const auto count = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

} // namespace

OrderedJson PartialResult::to_json() const {
    OrderedJson json;
    json["index"] = index;
    json["latencyMs"] = latency_ms;
    json["windowClosedAtMs"] = window_closed_at_ms;
    json["text"] = text;
    return json;
}

void announce(shell::Application& app, const PartialResult& partial) { app.emit(partial_event, partial.to_json()); }

Latencies summarise(std::vector<std::uint64_t> latencies) {
    if (latencies.empty()) return {};
    std::ranges::sort(latencies);
    // For an even count the median is the upper of the two middle values: 10, 20, 30, 40 give 10,
    // 30, 40.
    return {latencies.front(), latencies[latencies.size() / 2], latencies.back()};
}

ProbeResult run(Setup setup) {
    NV_TRY_STATUS(setup.microphone.access());
    // Declared before the session so that it is destroyed after it.
    CaptureSink sink;
    auto session = NV_TRY(setup.microphone.open(sink));
    const capture::CaptureInfo info = session.info;
    if (!setup.engine) setup.engine = std::make_unique<engine::StandInEngine>();
    auto& engine = *setup.engine;

    std::vector<float> all;
    // Room for six seconds at one sample per period, 288000 floats at 48000 Hz; a longer capture
    // simply grows the vector.
    all.reserve(static_cast<std::size_t>(info.sample_rate) * 6);
    std::vector<std::uint64_t> latencies;
    std::uint32_t windows = 0;
    const auto start = Steady::now();
    // The length is checked only before each sleep, so the last window may end after it.
    while (Steady::now() - start < setup.length) {
        std::this_thread::sleep_for(setup.window);
        auto taken = sink.take();
        // An empty window takes no index and adds no latency, so the indexes stay consecutive from
        // 1.
        if (taken.empty()) continue;
        PartialResult partial;
        partial.window_closed_at_ms = wall_clock_ms();
        const auto t0 = Steady::now();
        partial.text = engine.transcribe_window(taken, info.sample_rate);
        // The engine's time alone, since the partial must be complete before it is emitted.
        partial.latency_ms = whole_ms(Steady::now() - t0);
        partial.index = ++windows;
        all.insert(all.end(), taken.begin(), taken.end());
        if (setup.emit) setup.emit(partial);
        // Read again from the same start, so this figure also covers the emit. If the engine took
        // 120 ms and the rest 15, the partial says 120 and the summary counts 135.
        latencies.push_back(whole_ms(Steady::now() - t0));
    }

    // Stopped before the last take, so the tail that was still arriving is kept too.
    const auto error = session.error();
    std::move(session).stop();
    auto tail = sink.take();
    all.insert(all.end(), tail.begin(), tail.end());

    if (error) return failure(concat("a captura falhou em execução: ", *error));
    // The tail never passes through the engine, so audio found only there still counts as no
    // window.
    if (windows == 0) return failure("nenhuma janela de áudio chegou ao motor local");

    auto kept = NV_TRY(capture::finalize_capture(
        Capability::Transcription, "microfone em fluxo",
        capture::CapturedAudio{info.device, info.sample_format, info.sample_rate, info.channels, std::move(all)}));

    // At least one window was counted by now, so the list is not empty. These are the figures that
    // include delivery, not the latencies shown in the partials.
    const auto figures = summarise(std::move(latencies));
    kept.evidence += concat(" · motor local substituto: ", engine.name(),
                            " · ", std::to_string(windows), " janelas de ", std::to_string(setup.window.count()),
                            " ms · latência medida da janela fechada até o evento sair para o webview          "
                            "(motor + entrega do evento; o tempo até a tela é medido pelo painel ao receber) — "
                            "min/p50/máx: ",
                            std::to_string(figures.min), "/", std::to_string(figures.median), "/",
                            std::to_string(figures.max), " ms");
    return kept;
}

} // namespace norvalesk::gate::transcription

/*
 * Records one meeting on its own thread, writing microphone and system audio as a stereo file and
 * cutting the stream into utterances to transcribe. spawn inserts the row and starts run_recorder,
 * which gets the engine, calls record and turns its Status into a state event and a flag. record
 * repeats Recording::block, where samples pass from the devices through StereoAligner into the
 * file, and from there to partial texts and the utterance buffers. When that loop ends without an
 * error, stop_sequence must follow: it writes what is held back, closes the file, hands over the
 * open utterance and completes the row.
 */
#include "meetings/recorder.hpp"

#include "meetings/utterance_finalisation.hpp"
#include "meetings/utterance_tracker.hpp"
#include "meetings/window_transcription.hpp"
#include "gate/clock.hpp"
#include "support/audio/levels.hpp"
#include "support/audio/mix.hpp"
#include "support/json.hpp"
#include "support/text.hpp"
#include "support/thread_name.hpp"
#include "support/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <system_error>
#include <thread>

namespace norvalesk::meetings::recorder {

namespace {

namespace audio = support::audio;

// Multiplies first to keep the precision: 24,000 frames give 500 ms. Rounds down, so 47 frames are
// 0 ms.
std::uint64_t ms_of(std::uint64_t frames) { return frames * 1000 / recording_rate; }

// Mixes down to mono before resampling, because raw holds the channels interleaved. An empty
// result is normal and means nothing arrived since the last take.
std::vector<float> microphone_block(MicrophoneInput& mic) {
    std::vector<float> raw = mic.take();
    if (raw.empty()) return {};
    const auto& info = mic.info();
    return audio::resample_linear(audio::downmix_interleaved(raw, info.channels), info.sample_rate, recording_rate);
}

std::vector<float> system_block(SystemAudioInput* system) {
    if (system == nullptr) return {};
    std::vector<float> raw = system->take();
    if (raw.empty()) return {};
    const auto format = system->format();
    // Without the channel count and rate the samples can't be interpreted, so this block is
    // dropped.
    if (!format) return {};
    std::vector<float> mono = audio::downmix_interleaved(raw, format->channels);
    if (mono.empty()) return {};
    return audio::resample_linear(mono, format->sample_rate, recording_rate);
}

// The frames a block writes: both sides of equal length, each with how many of its leading
// samples the device delivered (the rest is silence standing in for a late side).
struct AlignedFrames {
    std::vector<float> mic;
    std::vector<float> system;
    std::size_t mic_delivered = 0;
    std::size_t system_delivered = 0;
};

// LaggingSide tolerates a lag up to the aligner's limit and keeps the surplus for later;
// Everything tolerates none and leaves both queues empty.
enum class Padding { LaggingSide, Everything };

// Holds each side's surplus until the other side has delivered the same stretch, so the two
// devices' jitter neither runs the file ahead of the clock nor shifts one channel against the other.
class StereoAligner {
public:
    explicit StereoAligner(std::size_t max_lag) : m_max_lag(max_lag) {}

    void push(std::span<const float> mic, std::span<const float> system) {
        m_mic.insert(m_mic.end(), mic.begin(), mic.end());
        m_system.insert(m_system.end(), system.begin(), system.end());
    }

    // The frames both sides have. A side lagging by more than the allowed lag (or any lag, when
    // everything is to go out) gets silence for the excess, so one stalled side never holds the other back.
    [[nodiscard]] AlignedFrames take(Padding padding) {
        AlignedFrames out;
        // Noted before any padding, so that silence added below is not counted as delivered.
        out.mic_delivered = m_mic.size();
        out.system_delivered = m_system.size();
        const bool mic_lags = m_mic.size() < m_system.size();
        std::vector<float>& lagging = mic_lags ? m_mic : m_system;
        const std::size_t leading = std::max(m_mic.size(), m_system.size());
        const std::size_t keep = padding == Padding::Everything ? 0 : m_max_lag;
        // Pads only the excess over the allowed lag. With a limit of 24,000, mic at 24,000 and
        // system at 60,000, the mic grows to 36,000; both sides then give 36,000 frames, of which
        // the mic delivered 24,000, and 24,000 system samples stay queued.
        if (leading - lagging.size() > keep) lagging.resize(leading - keep, 0.0F);
        const std::size_t n = std::min(m_mic.size(), m_system.size());
        // A side with a surplus delivered more than goes out now, so its count is capped at n.
        out.mic_delivered = std::min(out.mic_delivered, n);
        out.system_delivered = std::min(out.system_delivered, n);
        out.mic = split_front(m_mic, n);
        out.system = split_front(m_system, n);
        return out;
    }

private:
    static std::vector<float> split_front(std::vector<float>& from, std::size_t n) {
        std::vector<float> front(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(n));
        from.erase(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(n));
        return front;
    }

    std::size_t m_max_lag;
    std::vector<float> m_mic;
    std::vector<float> m_system;
};

// The state of one recording between blocks.
class Recording {
public:
    Recording(shell::Application& app, MeetingStore& store, const StartParams& params,
              gate::engine::LocalTranscriber& engine, MicrophoneInput& mic, SystemAudioInput* system,
              wav::WavWriter& writer)
        : m_app(app), m_store(store), m_params(params), m_engine(engine), m_mic(mic), m_system(system),
          m_writer(writer), m_tracker(block_ms) {}

    [[nodiscard]] Status block() {
        // Taken before write_frames advances m_frames, so it is the time at which this block
        // starts in the file. The clock follows frames written, not wall time.
        const std::uint64_t t_ms = ms_of(m_frames);
        m_aligner.push(microphone_block(m_mic), system_block(m_system));
        // Without a system-audio session there is nothing to wait for.
        AlignedFrames frames = m_aligner.take(m_system == nullptr ? Padding::Everything : Padding::LaggingSide);
        NV_TRY_STATUS(write_frames(frames));

        // Levels and partials look at delivered audio only; the utterance keeps what the file holds.
        const std::span<const float> mic48(frames.mic.data(), frames.mic_delivered);
        const std::span<const float> sys48(frames.system.data(), frames.system_delivered);
        const float mic_db = audio::level_dbfs(mic48);
        const float system_db = audio::level_dbfs(sys48);
        const bool loud = std::max(mic_db, system_db) > m_tracker.threshold();
        // Read before push_levels, which may close the utterance. The block that closes it is then
        // still kept below.
        const bool was_open = m_tracker.has_open_utterance();

        if (loud) {
            const std::size_t both = std::min(mic48.size(), sys48.size());
            // The mean keeps the mix within the range of its inputs: 0.8 and 0.8 give 0.8, not
            // 1.6.
            for (std::size_t i = 0; i < both; ++i) m_partial.push_back((mic48[i] + sys48[i]) * 0.5F);
            // 96,000 samples are two seconds at 48 kHz, or four full loud blocks. Quiet blocks add
            // nothing, but what was gathered stays until the utterance is handed over.
            if (m_partial.size() >= partial_threshold) emit_partial(t_ms);
        }
        // Must come before push_levels: hand_over takes the buffers as they are, and this block
        // belongs in them. Quiet blocks inside an open utterance are kept as well, so its audio
        // has no gaps.
        if (loud || was_open) keep_for_utterance(frames);

        if (auto closed = m_tracker.push_levels(t_ms, mic_db, system_db)) {
            // An utterance that goes on without a pause is cut once a side holds more than
            // 5,760,000 samples, which is 120 seconds. This bounds the memory it takes.
            hand_over(*closed);
        } else if (m_tracker.has_open_utterance() && (m_mic_utterance.size() > utterance_cut_samples ||
                                                      m_system_utterance.size() > utterance_cut_samples)) {
            cut(t_ms);
        }
        return {};
    }

    // The file reached the largest size its 32-bit lengths can describe.
    [[nodiscard]] bool file_full() const { return m_full; }

    // Ends the recording in a fixed order: last frames to the file, device errors read, file
    // closed, devices stopped, open utterance handed over, row completed. An early return on a
    // failed write or close skips the rest, and the caller gets that failure.
    [[nodiscard]] Status stop_sequence(std::optional<std::string> system_error) {
        // The microphone's remainder and every surplus still held go out, the shorter side padded.
        m_aligner.push(microphone_block(m_mic), {});
        AlignedFrames rest = m_aligner.take(Padding::Everything);
        NV_TRY_STATUS(write_frames(rest));
        // Kept without asking whether an utterance is open; if none is, the samples are never
        // handed over.
        keep_for_utterance(rest);
        const auto mic_error = m_mic.error();
        if (auto closed = m_writer.close(); !closed)
            return failure(concat("falha ao fechar o arquivo de áudio: ", closed.error()));
        if (m_system != nullptr) {
            system_error = m_system->error();
            m_system->stop();
        }
        m_mic.stop();
        // Speech still running at the stop ends at its last loud moment, not at the end of the
        // file.
        if (auto open = m_tracker.take_current()) {
            hand_over({open->start_ms, open->last_loud_end_ms, open->channel()});
        }
        // Checked only after the file is closed and the devices are stopped, so an empty recording
        // still shuts down fully. run_recorder then marks the meeting as failed.
        if (m_frames == 0) return failure(std::string(empty_recording_text));
        NV_TRY_STATUS(m_store.finish_meeting(m_params.id, gate::clock::now_iso8601_utc(),
                                             static_cast<std::int64_t>(ms_of(m_frames)),
                                             m_system ? SystemAudio::Heard : SystemAudio::Missing));
        // A device error doesn't fail the recording: what was captured is kept and the error is
        // only logged. If both sides report one, just the microphone's is printed.
        if (mic_error) {
            std::cerr << "[meetings] captura degradada: " << *mic_error << '\n';
        } else if (system_error) {
            std::cerr << "[meetings] captura degradada: " << *system_error << '\n';
        }
        return {};
    }

    // Ends the open utterance at the end of the current block and works out its start from the
    // samples held. With 6,000,000 frames written and 5,784,000 held, the first held frame is
    // 216,000, so the utterance starts at 4,500 ms; t_ms is 124,500 and the end 125,000.
    void cut(std::uint64_t t_ms) {
        auto open = m_tracker.take_current();
        if (!open) return;
        const std::uint64_t held = m_mic_utterance.size();
        const std::uint64_t first = m_frames > held ? m_frames - held : 0;
        hand_over({std::min(t_ms, ms_of(first)), t_ms + block_ms, open->channel()});
    }

private:
    // Frames past the file's limit are dropped and the recording ends with what fits.
    Status write_frames(AlignedFrames& frames) {
        std::size_t n = frames.mic.size();
        // Equality counts as full too: nothing is cut then, but no further frame would fit. With
        // room for 10,000 of 24,000 frames, both sides shrink to 10,000. As frames is the caller's
        // object, levels and utterances see the same shortened block as the file.
        if (n >= m_writer.frames_remaining()) {
            n = m_writer.frames_remaining();
            frames.mic.resize(n);
            frames.system.resize(n);
            frames.mic_delivered = std::min(frames.mic_delivered, n);
            frames.system_delivered = std::min(frames.system_delivered, n);
            m_full = true;
        }
        NV_TRY_STATUS(write_block(m_writer, audio::interleave_stereo(frames.mic, frames.system)));
        // Advanced only after a successful write, since timestamps and the meeting's duration are
        // derived from it.
        m_frames += n;
        return {};
    }

    // Without a system-audio session its side is only padding, which no utterance needs.
    void keep_for_utterance(const AlignedFrames& frames) {
        m_mic_utterance.insert(m_mic_utterance.end(), frames.mic.begin(), frames.mic.end());
        if (m_system != nullptr)
            m_system_utterance.insert(m_system_utterance.end(), frames.system.begin(), frames.system.end());
    }

    // Transcribes on the recorder thread, so the next block waits for it. The buffer is emptied
    // first, and an empty text sends no event; those samples are not tried again as a partial.
    void emit_partial(std::uint64_t t_ms) {
        std::vector<float> samples = std::move(m_partial);
        m_partial = {};
        std::string text = transcribe_or_empty(m_engine, samples, recording_rate);
        if (text.empty()) return;
        OrderedJson payload = OrderedJson::object();
        payload["meetingId"] = m_params.id;
        payload["tMs"] = t_ms;
        payload["text"] = std::move(text);
        m_app.emit("meetings://partial", std::move(payload));
    }

    // The one way out for an utterance, whether closed by the tracker, cut for length or ended by
    // the stop. Clearing all three buffers here keeps its audio out of the next utterance and the
    // next partial.
    void hand_over(const vad::Utterance& utterance) {
        m_partial = {};
        std::vector<float> mic = std::move(m_mic_utterance);
        std::vector<float> system = std::move(m_system_utterance);
        m_mic_utterance = {};
        m_system_utterance = {};
        finalize_utterance(m_app, m_store, m_engine, m_params.id, utterance, std::move(mic), std::move(system));
    }

    shell::Application& m_app;
    MeetingStore& m_store;
    const StartParams& m_params;
    gate::engine::LocalTranscriber& m_engine;
    MicrophoneInput& m_mic;
    SystemAudioInput* m_system;
    wav::WavWriter& m_writer;
    vad::UtteranceTracker m_tracker;
    // 48,000 * 500 / 1000 = 24,000 samples, so one side may lag by one block before it is padded.
    StereoAligner m_aligner{recording_rate * block_ms / 1000};
    std::uint64_t m_frames = 0;
    bool m_full = false;
    std::vector<float> m_partial;
    std::vector<float> m_mic_utterance;
    std::vector<float> m_system_utterance;
};

} // namespace

void emit_state(shell::Application& app, std::string_view meeting_id, std::string_view state,
                const std::optional<std::string>& detail) {
    OrderedJson payload = OrderedJson::object();
    payload["meetingId"] = std::string(meeting_id);
    payload["state"] = std::string(state);
    payload["detail"] = detail ? OrderedJson(*detail) : OrderedJson(nullptr);
    app.emit("meetings://state", std::move(payload));
}

Status write_block(wav::WavWriter& writer, std::span<const float> samples) {
    // A block can have no frames, for instance while one side is still within its allowed lag, and
    // that is not an error.
    if (samples.empty()) return {};
    if (auto written = writer.write_block(samples); !written)
        return failure(concat("falha ao gravar o áudio: ", written.error()));
    return {};
}

Status record(shell::Application& app, MeetingStore& store, const StartParams& params,
              gate::engine::LocalTranscriber& engine, const std::atomic<bool>& stop, RecorderDevices& devices) {
    NV_TRY_STATUS(devices.microphone_access());
    std::unique_ptr<MicrophoneInput> mic = NV_TRY(devices.open_microphone());
    // Failures here release the session without stopping it; the stream's destructor ends it.
    std::unique_ptr<SystemAudioInput> system;
    // System audio is optional. If it can't be opened, system stays null, the meeting is stored
    // without a system device and the recording goes on with the microphone alone.
    if (auto opened = devices.open_system_audio()) system = std::move(*opened);

    NV_TRY_STATUS(store.set_devices(params.id, mic->info().device,
                                    system ? std::optional<std::string>(system_device_label) : std::nullopt));
    // A bare file name has no folder to create. A folder that already exists is no error.
    if (params.audio_path.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(params.audio_path.parent_path(), error);
        if (error) return failure(concat("não foi possível criar a pasta de áudio: ", error.message()));
    }
    auto writer = wav::WavWriter::create(params.audio_path);
    if (!writer) return failure(concat("não foi possível criar o arquivo de áudio: ", writer.error()));

    // Recording only borrows the devices, the writer and params, so they are declared before it
    // and outlive it.
    Recording recording(app, store, params, engine, *mic, system.get(), *writer);
    // A stop set during the setup skips the first wait and goes straight to the stop sequence. A
    // stop during a block takes effect once that block is written.
    if (!stop.load()) {
        do {
            devices.wait_block();
            NV_TRY_STATUS(recording.block());
            // A full file ends the recording like a normal stop, not as a failure.
            if (recording.file_full()) break;
        } while (!stop.load());
    }
    return recording.stop_sequence(std::nullopt);
}

void run_recorder(shell::Application& app, const std::shared_ptr<MeetingStore>& store, const StartParams& params,
                  const std::filesystem::path& model_dir, const ActiveMeeting& flags, RecorderDevices& devices) {
    // Nothing may leave the thread by an exception: the meeting would stay "recording" for good.
    Status outcome = [&]() -> Status {
        try {
            auto engine = NV_TRY(devices.engine(model_dir));
            return record(app, *store, params, *engine, *flags.stop, devices);
        } catch (const std::exception& error) {
            return failure(concat("o gravador falhou: ", error.what()));
        }
    }();
    if (outcome) {
        // On both paths the state event goes out before the flag is set, so whoever sees the flag
        // can rely on the event having been emitted.
        emit_state(app, flags.id, "processing", std::nullopt);
        flags.finished->store(true);
        return;
    }
    if (auto marked = store->set_status(flags.id, "error"); !marked) std::cerr << "[meetings] " << marked.error() << '\n';
    emit_state(app, flags.id, "error", outcome.error());
    flags.failed->store(true);
}

Result<ActiveMeeting> spawn(shell::Application& app, std::shared_ptr<MeetingStore> store, StartParams params,
                            std::filesystem::path model_dir, std::shared_ptr<RecorderDevices> devices) {
    ActiveMeeting active;
    active.id = params.id;
    NewMeeting row{params.id, params.title, "recorded", params.started_at, support::path_text(params.audio_path), "", {}};
    // The row must exist before the thread starts, because the recorder updates it by id. It is
    // also built before params is moved into the thread.
    NV_TRY_STATUS(store->create_meeting(row));
    try {
        // The thread is detached and nobody joins it, so it owns copies or shares of what it uses.
        // Only app is held by reference and must outlive the recording. The caller's copy of
        // active is how it reaches the stop, finished and failed flags.
        std::thread([&app, store, params = std::move(params), model_dir = std::move(model_dir), active,
                     devices = std::move(devices)] {
            support::set_thread_name(concat("meeting-recorder-", params.id));
            run_recorder(app, store, params, model_dir, active, *devices);
        }).detach();
    } catch (const std::system_error& error) {
        return failure(concat("não foi possível iniciar o gravador: ", error.what()));
    }
    return active;
}

} // namespace norvalesk::meetings::recorder

/*
 * Drives StreamSink with hand-made buffers, each a format description plus raw byte areas, and
 * checks which samples come out of take() and which errors stay behind. The small helpers build
 * float samples, turn them into bytes and pass them to receive(). The first good buffer fixes the
 * format, and later ones must match it to be kept. Buffers are counted even when their samples are
 * dropped. SystemAudioSession shares the sink and reports one error out of those the sink holds.
 */
#include "gate/system_audio.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace norvalesk::gate::system_audio {
namespace {

using Samples = std::vector<float>;
using Bytes = std::vector<std::byte>;

Bytes bytes_of(const Samples& samples) {
    Bytes bytes(samples.size() * sizeof(float));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Counts up by one from the start value, so each sample tells which run and position it came from:
// ramp(1000, 480) ends at 1479.
Samples ramp(float from, std::size_t count) {
    Samples out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = from + static_cast<float>(i);
    return out;
}

BufferDescription f32(std::uint32_t channels, bool interleaved, double rate = 48000) {
    return BufferDescription{"float32le", true, 32, rate, channels, interleaved};
}

// The spans only point into runs, which may be a temporary of the caller. The sink has to copy
// what it keeps before receive() returns, since the tests call take() afterwards.
void deliver(StreamSink& sink, const std::optional<BufferDescription>& description, const std::vector<Bytes>& runs) {
    std::vector<std::span<const std::byte>> spans(runs.begin(), runs.end());
    sink.receive(description, spans);
}

// Halves round up, so 44100.5 becomes 44101. Negative and NaN rates become 0, and values too large
// for 32 bits stop at 4294967295 instead of wrapping.
TEST(DeliveredFormatTest, RoundsTheReportedRate) {
    struct Case {
        double reported;
        std::uint32_t rate;
    };
    const Case cases[] = {
        {48000, 48000}, {44100.4, 44100}, {44100.5, 44101}, {-1, 0}, {std::nan(""), 0}, {0.49, 0}, {1e12, 4294967295U},
        {4294967295.0, 4294967295U},
    };
    for (const Case& c : cases) EXPECT_EQ(rate_from(c.reported), c.rate) << c.reported;
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((DeliveredFormat{48000, 2, true}.text()), "lpcm f32, 2 canais, intercalado, 48000 Hz");
    EXPECT_EQ((DeliveredFormat{44100, 1, false}.text()), "lpcm f32, 1 canais, planar, 44100 Hz");
}

// Planar runs are cut to the shorter one: 480 and 470 samples give 470 frames, or 940 samples.
// Interleaved areas are joined one after the other. Areas of 3 and 2 bytes hold no whole 4-byte
// float, so they add nothing, but that is not an error and the format is still recorded.
TEST(StreamSinkTest, AppendsInterleavedAndInterleavesPlanarRuns) {
    const Samples left = ramp(0, 480);
    const Samples right = ramp(1000, 480);
    const Samples short_right = ramp(1000, 470);
    struct Case {
        const char* name;
        BufferDescription description;
        std::vector<Bytes> runs;
        std::size_t expected_count;
    };
    const Case cases[] = {
        {"planar 480 + 480", f32(2, false), {bytes_of(left), bytes_of(right)}, 960},
        {"planar 480 + 470", f32(2, false), {bytes_of(left), bytes_of(short_right)}, 940},
        {"interleaved", f32(2, true), {bytes_of(left)}, 480},
        {"interleaved, two areas", f32(2, true), {bytes_of(left), bytes_of(right)}, 960},
        {"areas under one sample", f32(2, false), {Bytes(3), Bytes(2)}, 0},
        {"no areas", f32(2, false), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamSink sink;
        deliver(sink, c.description, c.runs);
        const Samples got = sink.take();
        ASSERT_EQ(got.size(), c.expected_count);
        if (!c.description.interleaved && c.expected_count > 0) {
            // Frame f sits at 2f and 2f + 1, so frame 3 must read 3 and 1003. The full right ramp
            // also serves the short case, because both start at 1000 and only the first 470 values
            // are compared.
            for (std::size_t f = 0; f < c.expected_count / 2; ++f) {
                ASSERT_EQ(got[2 * f], left[f]);
                ASSERT_EQ(got[2 * f + 1], right[f]);
            }
        } else if (c.expected_count > 0) {
            EXPECT_EQ(Samples(got.begin(), got.begin() + 480), left);
        }
        EXPECT_EQ(sink.buffers(), 1U);
        EXPECT_EQ(sink.format_error(), std::nullopt);
        EXPECT_EQ(sink.read_error(), std::nullopt);
        EXPECT_EQ(sink.format(), (DeliveredFormat{48000, 2, c.description.interleaved}));
    }
}

// The description alone decides here, as the bytes are the same valid floats in each case. A
// refused buffer must not set the format, or a later good one would be measured against it.
TEST(StreamSinkTest, DropsBuffersWithFormatProblemsButCountsThem) {
    struct Case {
        const char* name;
        std::optional<BufferDescription> description;
        const char* problem;
    };
    const Case cases[] = {
        {"no description", std::nullopt, "a amostra chegou sem descrição de formato"},
        {"16-bit integers", BufferDescription{"s16le", false, 16, 48000, 2, true},
         "o formato entregue não é PCM linear float de 32 bits (formato s16le, 16 bits por canal)"},
        {"64-bit floats", BufferDescription{"float64", true, 64, 48000, 2, true},
         "o formato entregue não é PCM linear float de 32 bits (formato float64, 64 bits por canal)"},
        {"zero channels", f32(0, true), "o formato entregue tem zero canais"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamSink sink;
        deliver(sink, c.description, {bytes_of(ramp(0, 8))});
        deliver(sink, c.description, {bytes_of(ramp(0, 8))});
        EXPECT_TRUE(sink.take().empty());
        EXPECT_EQ(sink.buffers(), 2U);
        EXPECT_EQ(sink.format_error(), c.problem);
        EXPECT_EQ(sink.format(), std::nullopt);
    }
}

// The second buffer differs in layout and the third in rate, so both are dropped. The fourth
// matches the first again and is kept, which gives 0 to 3 followed by 40 and 41. The error text
// names the planar buffer, the first change, and the later 44100 Hz one does not replace it.
TEST(StreamSinkTest, FirstFormatStaysAndChangedBuffersAreDropped) {
    StreamSink sink;
    deliver(sink, f32(2, true), {bytes_of(ramp(0, 4))});
    deliver(sink, f32(2, false), {bytes_of(ramp(10, 2)), bytes_of(ramp(20, 2))});
    deliver(sink, f32(2, true, 44100), {bytes_of(ramp(30, 2))});
    deliver(sink, f32(2, true), {bytes_of(ramp(40, 2))});
    EXPECT_EQ(sink.take(), (Samples{0, 1, 2, 3, 40, 41}));
    EXPECT_EQ(sink.buffers(), 4U);
    EXPECT_EQ(sink.format(), (DeliveredFormat{48000, 2, true}));
    EXPECT_EQ(sink.format_error(), "o formato mudou no meio da captura (antes lpcm f32, 2 canais, intercalado, 48000 Hz, "
                                   "agora lpcm f32, 2 canais, planar, 48000 Hz)");
}

// Each kind of error keeps its first text. The session puts a format error ahead of a read error
// even when the read error came earlier, and the sink still holds both.
TEST(StreamSinkTest, ErrorTextsKeepTheFirstAndSessionErrorPrefersTheFormat) {
    auto sink = std::make_shared<StreamSink>();
    const SystemAudioSession session{nullptr, sink};
    EXPECT_EQ(session.error(), std::nullopt);
    sink->note_stop_error("parado");
    sink->note_stop_error("parado de novo");
    EXPECT_EQ(sink->stop_error(), "parado");
    EXPECT_EQ(session.error(), std::nullopt); // a stop is not part of it
    sink->note_read_error("leitura 1");
    sink->note_read_error("leitura 2");
    EXPECT_EQ(session.error(), "leitura 1");
    sink->note_format_error("formato 1");
    sink->note_format_error("formato 2");
    EXPECT_EQ(session.error(), "formato 1");
    EXPECT_EQ(sink->read_error(), "leitura 1");
}

// With the samples lock broken, even the four samples stored earlier are no longer handed out, yet
// the buffer count goes on to 2. With the format lock broken, the buffer is dropped and a fixed
// text takes the place of the format error.
TEST(StreamSinkTest, BrokenLocksDropAndReadAsNothing) {
    StreamSink samples_broken;
    deliver(samples_broken, f32(2, true), {bytes_of(ramp(0, 4))});
    samples_broken.break_samples_lock_for_testing();
    deliver(samples_broken, f32(2, true), {bytes_of(ramp(0, 4))});
    EXPECT_TRUE(samples_broken.take().empty());
    EXPECT_EQ(samples_broken.buffers(), 2U);

    StreamSink format_broken;
    format_broken.break_format_lock_for_testing();
    deliver(format_broken, f32(2, true), {bytes_of(ramp(0, 4))});
    EXPECT_TRUE(format_broken.take().empty());
    EXPECT_EQ(format_broken.format(), std::nullopt);
    EXPECT_EQ(format_broken.format_error(), "estado do formato indisponível");
}

} // namespace
} // namespace norvalesk::gate::system_audio

/*
 * Tests the way from raw device buffers to float samples in a sink, and the opening of the
 * microphone around it. The conversion tests feed byte buffers directly. The opening tests use a
 * scripted library: a fake host gives a fake device, which stores the callbacks it receives in the
 * shared FakeLibrary, and the test then calls them as an audio thread would. The same structure
 * counts open streams, which shows whether a stopped or failed session left one behind. The
 * library must be declared before the host and session, because they refer to it until they are
 * destroyed.
 */
#include "gate/capture.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace norvalesk::gate::capture {
namespace {

using Samples = std::vector<float>;

// Copies the values' own memory, so the bytes are in the machine's order, as in a buffer an audio
// device would hand over. The element type has to be named by the caller, since it fixes the
// sample width: bytes_of<std::int16_t>({0, 1}) gives four bytes, not eight.
template<typename T>
std::vector<std::byte> bytes_of(std::initializer_list<T> values) {
    std::vector<std::byte> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

TEST(CaptureConversionTest, ScalesEachFormatByItsPowerOfTwo) {
    struct Case {
        const char* name;
        std::vector<float> got;
        std::vector<float> expected;
    };
    // Signed samples are divided by 2^(bits − 1); unsigned ones lose their midpoint first, so u8
    // 255 gives (255 − 128) / 128 = 0.9921875. The lowest value therefore gives exactly −1, while
    // the highest integer stays just below 1 unless float precision rounds it up. Floating-point
    // input is not clamped: 7.0 stays 7.0, and a double too large for a float becomes infinity.
    const Case cases[] = {
        {"i8", convert_buffer<std::int8_t>(bytes_of<std::int8_t>({-128, 0, 64, 127})), {-1.0F, 0.0F, 0.5F, 0.9921875F}},
        {"i16", convert_buffer<std::int16_t>(bytes_of<std::int16_t>({-32768, 0, 16384, 32767})),
         {-1.0F, 0.0F, 0.5F, 0.999969482421875F}},
        {"i32", convert_buffer<std::int32_t>(bytes_of<std::int32_t>({std::numeric_limits<std::int32_t>::min(), 0,
                                                                     std::numeric_limits<std::int32_t>::max()})),
         {-1.0F, 0.0F, 1.0F}}, // 2^31 − 1 rounds to the float 2^31
        {"i64", convert_buffer<std::int64_t>(bytes_of<std::int64_t>({std::numeric_limits<std::int64_t>::min(),
                                                                     std::int64_t{1} << 62})),
         {-1.0F, 0.5F}},
        {"u8", convert_buffer<std::uint8_t>(bytes_of<std::uint8_t>({0, 128, 255})), {-1.0F, 0.0F, 0.9921875F}},
        {"u16", convert_buffer<std::uint16_t>(bytes_of<std::uint16_t>({0, 32768, 65535})),
         {-1.0F, 0.0F, 0.999969482421875F}},
        {"u32", convert_buffer<std::uint32_t>(bytes_of<std::uint32_t>({0, 0x8000'0000U, 0xC000'0000U})),
         {-1.0F, 0.0F, 0.5F}},
        {"u64", convert_buffer<std::uint64_t>(bytes_of<std::uint64_t>({0, 0x8000'0000'0000'0000ULL})), {-1.0F, 0.0F}},
        {"f32", convert_buffer<float>(bytes_of<float>({-2.5F, 0.25F, 7.0F})), {-2.5F, 0.25F, 7.0F}},
        {"f64", convert_buffer<double>(bytes_of<double>({1.5, -0.1, 1e300})),
         {1.5F, static_cast<float>(-0.1), std::numeric_limits<float>::infinity()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST(CaptureConversionTest, CountsWholeSamplesOfUnalignedBuffers) {
    std::vector<std::byte> bytes = bytes_of<std::int16_t>({0, 16384, -16384});
    // The extra byte in front makes the span below start one byte into the vector, where a 16-bit
    // read is not aligned. Seven bytes remain in the span: three whole samples and one odd byte,
    // which must be dropped and not read past the end.
    bytes.insert(bytes.begin(), std::byte{0});
    bytes.push_back(std::byte{0x7F}); // half a sample at the end
    const auto samples = convert_buffer<std::int16_t>(std::span(bytes).subspan(1));
    EXPECT_EQ(samples, (Samples{0.0F, 0.5F, -0.5F}));
}

TEST(CaptureFormatTest, NamesEveryFormatAndRefusesTheUnconvertible) {
    struct Case {
        SampleFormat format;
        const char* text;
        bool accepted;
    };
    // The refused formats still need a name, because the error for an unsupported format prints
    // it. The 24-bit and DSD formats are the ones turned down.
    const Case cases[] = {
        {SampleFormat::I8, "i8", true},       {SampleFormat::I16, "i16", true},
        {SampleFormat::I24, "i24", false},    {SampleFormat::I32, "i32", true},
        {SampleFormat::I64, "i64", true},     {SampleFormat::U8, "u8", true},
        {SampleFormat::U16, "u16", true},     {SampleFormat::U24, "u24", false},
        {SampleFormat::U32, "u32", true},     {SampleFormat::U64, "u64", true},
        {SampleFormat::F32, "f32", true},     {SampleFormat::F64, "f64", true},
        {SampleFormat::DsdU8, "dsdu8", false}, {SampleFormat::DsdU16, "dsdu16", false},
        {SampleFormat::DsdU32, "dsdu32", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sample_format_text(c.format), c.text);
        EXPECT_EQ(sample_format_accepted(c.format), c.accepted) << c.text;
    }
}

// A scripted audio library: its stream hands the captured callbacks to the test.
struct FakeLibrary {
    // The defaults describe a library in which each step succeeds, so a test changes just the one
    // field whose failure it wants to see.
    bool has_device = true;
    Result<std::string> description = std::string("Microfone USB (Fabricante) [headset] via usb");
    Result<InputConfig> config = InputConfig{SampleFormat::I16, 16000, 2};
    Status build = {};
    Status start = {};

    // What the built stream received, and whether it is still open.
    DataCallback on_data;
    ErrorCallback on_error;
    InputConfig built_with;
    int streams_built = 0;
    // Goes up when a stream is constructed and down when it is destroyed, so zero after a session
    // ends or fails means that the stream object itself is gone.
    int streams_open = 0;
};

class FakeStream final : public InputStream {
public:
    explicit FakeStream(FakeLibrary& library) : m_library(library) { ++m_library.streams_open; }
    // Dropping the callbacks here also releases whatever they hold, such as a copy of the sink,
    // and keeps a test from feeding a closed stream.
    ~FakeStream() override {
        --m_library.streams_open;
        m_library.on_data = nullptr;
        m_library.on_error = nullptr;
    }
    Status start() override { return m_library.start; }

private:
    FakeLibrary& m_library;
};

class FakeDevice final : public InputDevice {
public:
    explicit FakeDevice(FakeLibrary& library) : m_library(library) {}
    Result<std::string> description() override { return m_library.description; }
    Result<InputConfig> default_input_config() override { return m_library.config; }
    Result<std::unique_ptr<InputStream>> build_input_stream(const InputConfig& config, DataCallback on_data,
                                                            ErrorCallback on_error) override {
        // A scripted build failure returns before anything is recorded, so no stream is counted
        // and no callback is kept.
        if (!m_library.build) return failure(m_library.build.error());
        ++m_library.streams_built;
        m_library.built_with = config;
        m_library.on_data = std::move(on_data);
        m_library.on_error = std::move(on_error);
        return std::make_unique<FakeStream>(m_library);
    }

private:
    FakeLibrary& m_library;
};

class FakeHost final : public AudioHost {
public:
    explicit FakeHost(FakeLibrary& library) : m_library(library) {}
    std::unique_ptr<InputDevice> default_input_device() override {
        // A missing device is reported as a null pointer, not as a failure with a text, so
        // open_microphone has to supply the whole message itself.
        if (!m_library.has_device) return nullptr;
        return std::make_unique<FakeDevice>(m_library);
    }
    // The leading space belongs to the hint, because it is appended directly to the end of an
    // error message.
    std::string_view platform_hint() const override { return " (dica)"; }

private:
    FakeLibrary& m_library;
};

TEST(OpenMicrophoneTest, OpensWithTheDefaultConfigurationAndFillsTheSink) {
    FakeLibrary library;
    FakeHost host(library);
    CaptureSink sink;
    auto session = open_microphone(host, sink);
    ASSERT_TRUE(session) << session.error();
    EXPECT_EQ(session->info.device, "Microfone USB (Fabricante) [headset] via usb");
    EXPECT_EQ(session->info.sample_format, "i16");
    EXPECT_EQ(session->info.sample_rate, 16000U);
    EXPECT_EQ(session->info.channels, 2U);
    EXPECT_EQ(library.built_with.sample_rate, 16000U);
    EXPECT_EQ(library.built_with.channels, 2U);

    // Left, right, left, right, as delivered; no mixing.
    library.on_data(bytes_of<std::int16_t>({16384, -16384, 8192, 0}));
    EXPECT_EQ(sink.take(), (Samples{0.5F, -0.5F, 0.25F, 0.0F}));
    // These two samples are deliberately not taken yet; the last check of the test needs them
    // still waiting in the sink when the stream closes.
    library.on_data(bytes_of<std::int16_t>({-32768, 32767}));
    EXPECT_EQ(session->error(), std::nullopt);

    // The first error is the one kept, since later ones are often just its consequences.
    library.on_error("primeiro");
    library.on_error("segundo");
    EXPECT_EQ(session->error(), "primeiro");

    // stop is called on a moved session, which is used up by it; nothing below may read the
    // session again.
    std::move(*session).stop();
    EXPECT_EQ(library.streams_open, 0);
    // What arrived since the last take is still there after the stream closed.
    EXPECT_EQ(sink.take(), (Samples{-1.0F, 0.999969482421875F}));
}

TEST(OpenMicrophoneTest, ConvertsEachAcceptedFormatInItsCallback) {
    struct Case {
        SampleFormat format;
        std::vector<std::byte> buffer;
        Samples expected;
    };
    const Case cases[] = {
        {SampleFormat::U8, bytes_of<std::uint8_t>({0, 128, 255}), {-1.0F, 0.0F, 0.9921875F}},
        {SampleFormat::I32, bytes_of<std::int32_t>({1 << 30}), {0.5F}},
        {SampleFormat::F32, bytes_of<float>({1.5F, -3.0F}), {1.5F, -3.0F}},
        {SampleFormat::F64, bytes_of<double>({1.5}), {1.5F}},
        {SampleFormat::U16, bytes_of<std::uint16_t>({0}), {-1.0F}},
        {SampleFormat::I8, bytes_of<std::int8_t>({-64}), {-0.5F}},
    };
    // A fresh library, sink and session per format means that the callback under test was chosen
    // for that format alone. For I32, 2^30 / 2^31 gives 0.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(sample_format_text(c.format));
        FakeLibrary library;
        library.config = InputConfig{c.format, 48000, 1};
        FakeHost host(library);
        CaptureSink sink;
        auto session = open_microphone(host, sink);
        ASSERT_TRUE(session) << session.error();
        EXPECT_EQ(session->info.sample_format, sample_format_text(c.format));
        library.on_data(c.buffer);
        EXPECT_EQ(sink.take(), c.expected);
    }
}

TEST(OpenMicrophoneTest, FailuresNameTheStepAndLeaveNothingRunning) {
    struct Case {
        const char* name;
        void (*arrange)(FakeLibrary&);
        const char* expected;
    };
    // The hint ends the messages about the device and the library's own failures, but not those
    // about an unsupported format, which another setup of the platform would not cure. The "start"
    // case is the one where a stream already exists when the step fails, so its zero open streams
    // proves that open_microphone destroyed it.
    const Case cases[] = {
        {"no device", [](FakeLibrary& l) { l.has_device = false; },
         "nenhum dispositivo de entrada padrão encontrado (dica)"},
        {"no configuration", [](FakeLibrary& l) { l.config = failure("sem formato"); },
         "formato de entrada indisponível: sem formato (dica)"},
        {"i24", [](FakeLibrary& l) { l.config = InputConfig{SampleFormat::I24, 48000, 2}; },
         "formato de amostra não suportado: i24"},
        {"u24", [](FakeLibrary& l) { l.config = InputConfig{SampleFormat::U24, 48000, 2}; },
         "formato de amostra não suportado: u24"},
        {"dsd", [](FakeLibrary& l) { l.config = InputConfig{SampleFormat::DsdU16, 48000, 2}; },
         "formato de amostra não suportado: dsdu16"},
        {"build", [](FakeLibrary& l) { l.build = failure("dispositivo ocupado"); },
         "não foi possível abrir a entrada: dispositivo ocupado (dica)"},
        {"start", [](FakeLibrary& l) { l.start = failure("recusado"); },
         "não foi possível iniciar a captura: recusado (dica)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLibrary library;
        c.arrange(library);
        FakeHost host(library);
        const auto session = open_microphone(host, CaptureSink{});
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error(), c.expected);
        EXPECT_EQ(library.streams_open, 0);
    }
}

TEST(OpenMicrophoneTest, UnreadableDescriptionFallsBackToAGenericName) {
    FakeLibrary library;
    // An unreadable name is not fatal, unlike an unreadable configuration: the session opens and
    // only the displayed device name changes.
    library.description = failure("sem nome");
    FakeHost host(library);
    auto session = open_microphone(host, CaptureSink{});
    ASSERT_TRUE(session) << session.error();
    EXPECT_EQ(session->info.device, "dispositivo de entrada padrão");
}

TEST(ErrorSlotTest, KeepsTheFirstTextAndGoesSilentWhenBroken) {
    ErrorSlot slot;
    EXPECT_EQ(slot.first(), std::nullopt);
    slot.note("primeiro");
    slot.note("segundo");
    EXPECT_EQ(slot.first(), "primeiro");
    // Breaking the lock hides even the text stored before it, so first() answers as if no error
    // had been noted.
    slot.break_lock_for_testing();
    slot.note("terceiro");
    EXPECT_EQ(slot.first(), std::nullopt);
}

} // namespace
} // namespace norvalesk::gate::capture

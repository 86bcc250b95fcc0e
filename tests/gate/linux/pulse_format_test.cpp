/*
 * Checks the helpers that translate between PulseAudio's types and the capture code's own: sample
 * formats in both directions, the text describing a device, and the buffer sizes requested for
 * recording. The tests pass plain values in and compare what comes back, with no server connection
 * of their own. No state passes from one test to another.
 */
#include "gate/linux/pulse_format.hpp"

#include <gtest/gtest.h>

namespace norvalesk::gate::pulse {
namespace {

using capture::SampleFormat;

TEST(PulseFormatTest, MapsServerFormatsBothWays) {
    struct Case {
        pa_sample_format_t server;
        std::optional<SampleFormat> capture;
    };
    // Both byte orders land on one capture format: S16LE and S16BE give I16. Packed 24-bit and
    // 24-bit-in-32 samples both give I24, while A-law, mu-law and the invalid format have no
    // counterpart and give nullopt.
    const Case cases[] = {
        {PA_SAMPLE_U8, SampleFormat::U8},           {PA_SAMPLE_S16LE, SampleFormat::I16},
        {PA_SAMPLE_S16BE, SampleFormat::I16},       {PA_SAMPLE_S24LE, SampleFormat::I24},
        {PA_SAMPLE_S24_32BE, SampleFormat::I24},    {PA_SAMPLE_S32LE, SampleFormat::I32},
        {PA_SAMPLE_S32BE, SampleFormat::I32},       {PA_SAMPLE_FLOAT32LE, SampleFormat::F32},
        {PA_SAMPLE_FLOAT32BE, SampleFormat::F32},   {PA_SAMPLE_ALAW, std::nullopt},
        {PA_SAMPLE_ULAW, std::nullopt},             {PA_SAMPLE_INVALID, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pa_sample_format_to_string(c.server));
        EXPECT_EQ(sample_format_of(c.server), c.capture);
    }
    // Streams are asked in this machine's byte order, so the data matches the conversion.
    EXPECT_EQ(native_format_of(SampleFormat::I16), PA_SAMPLE_S16NE);
    EXPECT_EQ(native_format_of(SampleFormat::I32), PA_SAMPLE_S32NE);
    EXPECT_EQ(native_format_of(SampleFormat::F32), PA_SAMPLE_FLOAT32NE);
    EXPECT_EQ(native_format_of(SampleFormat::U8), PA_SAMPLE_U8);
    // The two directions are not symmetric: 24-bit server formats map to I24, yet I24 itself has
    // no stream format to ask for.
    for (const SampleFormat none : {SampleFormat::I8, SampleFormat::I24, SampleFormat::I64, SampleFormat::U16,
                                    SampleFormat::U32, SampleFormat::U64, SampleFormat::F64, SampleFormat::DsdU8}) {
        EXPECT_EQ(native_format_of(none), PA_SAMPLE_INVALID) << capture::sample_format_text(none);
    }
}

TEST(PulseFormatTest, DescribesDevicesWithWhatIsKnown) {
    struct Case {
        DeviceFacts facts;
        const char* expected;
    };
    // An empty fact drops out together with its punctuation, so an unknown vendor leaves no empty
    // parentheses and an unknown bus no dangling "via".
    const Case cases[] = {
        {{"Microfone USB", "Fabricante", "headset", "usb"}, "Microfone USB (Fabricante) [headset] via usb"},
        {{"Microfone interno", "", "internal", "pci"}, "Microfone interno [internal] via pci"},
        {{"Remapped Monitor of Null Output", "", "", ""}, "Remapped Monitor of Null Output"},
        {{"Webcam", "Marca", "", ""}, "Webcam (Marca)"},
        {{"Bluetooth", "", "", "bluetooth"}, "Bluetooth via bluetooth"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe_device(c.facts), c.expected);
}

TEST(PulseFormatTest, RecordBufferHoldsTwentyMilliseconds) {
    const pa_sample_spec mono16{PA_SAMPLE_S16LE, 16000, 1};
    const pa_sample_spec stereo_float{PA_SAMPLE_FLOAT32LE, 48000, 2};
    // 16000 frames/s × 2 bytes × 0.02 s = 640 bytes; the stereo float case is 48000 × 8 × 0.02 =
    // 7680.
    EXPECT_EQ(record_buffer(mono16).fragsize, 640U);
    EXPECT_EQ(record_buffer(stereo_float).fragsize, 7680U);
    // In PulseAudio, all bits set leaves the maximum length to the server.
    EXPECT_EQ(record_buffer(mono16).maxlength, static_cast<std::uint32_t>(-1));
}

} // namespace
} // namespace norvalesk::gate::pulse

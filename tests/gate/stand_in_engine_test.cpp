/*
 * Feeds sample windows to StandInEngine and compares the whole text it returns: a running number,
 * a length in seconds and a level. One engine serves the whole case table, so the number also
 * shows that windows are counted across calls, the empty one included. The other tests pin the
 * name before and after a window, and the decimal point under a locale that writes a comma.
 */
#include "gate/stand_in_engine.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <vector>

namespace norvalesk::gate::engine {
namespace {

std::string line(std::uint32_t counter, const char* seconds, const char* level) {
    return "parcial " + std::to_string(counter) + " · " + seconds + " s de áudio · " + level +
           " (motor substituto; palavras são da entrada 1.4)";
}

// The length is samples divided by rate, with no regard to channels: 48000 samples at 48000 Hz
// read as 1.0 even if they are half a second of stereo. A rate of 0 gives 0.0 seconds, yet the
// level is still worked out.
TEST(StandInEngineTest, ReportsLengthAndLevelOfEachWindow) {
    std::vector<float> alternating(4800);
    for (std::size_t i = 0; i < alternating.size(); ++i) alternating[i] = i % 2 == 0 ? 1.0F : -1.0F;
    // The peak of 1e-7 is above the silence threshold, but the RMS is 1e-7 / sqrt(1000000) =
    // 1e-10, which is -200 dBFS, so the text shows the floor of -180.0.
    std::vector<float> one_tiny_among_zeros(1'000'000, 0.0F);
    one_tiny_among_zeros[500] = 1e-7F;
    const std::vector<float> half_scale(48000, 0.5F);
    // The finite samples keep this window from being called silence, while its level lands on the
    // floor.
    std::vector<float> with_nan{0.25F, std::nanf(""), -0.25F};

    struct Case {
        const char* name;
        std::vector<float> samples;
        std::uint32_t rate;
        const char* seconds;
        const char* level;
    };
    const Case cases[] = {
        {"empty", {}, 48000, "0.0", "silêncio"},
        {"rate 0", std::vector<float>(48000, 0.5F), 0, "0.0", "nível -6.0 dBFS (RMS)"},
        {"half a second mono", std::vector<float>(24000, 0.0F), 48000, "0.5", "silêncio"},
        {"half a second of two channels", std::vector<float>(48000, 0.0F), 48000, "1.0", "silêncio"},
        {"full scale alternating", alternating, 48000, "0.1", "nível 0.0 dBFS (RMS)"},
        {"half scale", half_scale, 16000, "3.0", "nível -6.0 dBFS (RMS)"},
        {"peak below the threshold", std::vector<float>(100, 1e-10F), 48000, "0.0", "silêncio"},
        {"peak above, RMS below", one_tiny_among_zeros, 48000, "20.8", "nível -180.0 dBFS (RMS)"},
        {"NaN skipped for the peak", with_nan, 48000, "0.0", "nível -180.0 dBFS (RMS)"},
    };
    StandInEngine engine;
    std::uint32_t counter = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine.transcribe_window(c.samples, c.rate), line(++counter, c.seconds, c.level));
    }
    EXPECT_EQ(engine.counter(), counter);
}

TEST(StandInEngineTest, NameIsFixed) {
    StandInEngine engine;
    EXPECT_EQ(engine.name(), "segmentador de energia (substituto local, descartável)");
    (void)engine.transcribe_window(std::vector<float>(10, 0.5F), 48000);
    EXPECT_EQ(engine.name(), "segmentador de energia (substituto local, descartável)");
}

// GTK sets the user's locale, whose decimal separator may be a comma.
TEST(StandInEngineTest, NumbersIgnoreTheLocale) {
    // Copied at once, because a later setlocale call may overwrite the string behind the returned
    // pointer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "pt_BR.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    StandInEngine engine;
    const std::string text = engine.transcribe_window(std::vector<float>(24000, 0.5F), 48000);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, line(1, "0.5", "nível -6.0 dBFS (RMS)"));
}

} // namespace
} // namespace norvalesk::gate::engine

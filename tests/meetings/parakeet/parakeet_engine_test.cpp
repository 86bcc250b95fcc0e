/*
 * These tests follow a window of samples through resampling, cutting into chunks, decoding and
 * joining of the texts, first with a scripted chunk function and then with small test graphs. An
 * engine answers a failed window with an empty text and one line on stderr, so the tests capture
 * stderr to tell failure from silence. Others check that an exception under the model lock breaks
 * it for later windows, and that a cache keeps a loaded model but not a failed load.
 */
#include "meetings/parakeet/parakeet_engine.hpp"

#include "meetings/speech_model_source.hpp"
#include "meetings/test_support.hpp"
#include "support/text.hpp"
#include "meetings/parakeet/test_graphs.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace norvalesk::meetings::parakeet {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// One second of audio in samples at 16 kHz, so a 20 s chunk is 320,000 samples.
constexpr std::size_t second = 16'000;

TEST(ChunkingTest, CutsTwentySecondChunksAndJoinsTheirTexts) {
    struct Case {
        std::string name;
        std::size_t samples;
        std::vector<std::string> texts; // answered per chunk in order; "!" fails
        std::vector<std::size_t> sizes;
        Result<std::string> result;
    };
    // The 45 s case has 720,000 samples, cut into 320,000 + 320,000 + 80,000. Its empty middle
    // text adds no second space to the join. One sample beyond 20 s still gets a chunk of its own.
    // In the failing case only two sizes are expected, because the third chunk must not run after
    // the second fails.
    const std::vector<Case> cases = {
        {"45 s with an empty middle chunk", 45 * second, {"um", "", "três"}, {320'000, 320'000, 80'000}, "um três"},
        {"exactly one chunk", 20 * second, {"só"}, {320'000}, "só"},
        {"one sample over", 20 * second + 1, {"a", "b"}, {320'000, 1}, "a b"},
        {"all empty", 41 * second, {"", "", ""}, {320'000, 320'000, 16'000}, ""},
        {"no samples runs nothing", 0, {}, {}, ""},
        {"a failing chunk drops the earlier texts and stops", 60 * second, {"um", "!", "três"},
         {320'000, 320'000}, failure("falhou no trecho 2")},
    };
    for (const auto& c : cases) {
        const std::vector<float> samples(c.samples, 0.25F);
        std::vector<std::size_t> sizes;
        auto result = transcribe_in_chunks(samples, [&](std::span<const float> chunk) -> Result<std::string> {
            sizes.push_back(chunk.size());
            // Chunks must be adjacent views of the caller's samples, not copies: the third one
            // starts 640,000 samples in. The size was pushed just before, so the index is the
            // count minus one.
            EXPECT_EQ(chunk.data(), samples.data() + (sizes.size() - 1) * chunk_samples) << c.name;
            // at() throws if more chunks arrive than the case has texts for.
            const auto& text = c.texts.at(sizes.size() - 1);
            if (text == "!") return failure(concat("falhou no trecho ", std::to_string(sizes.size())));
            return text;
        });
        EXPECT_EQ(sizes, c.sizes) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

// The window: 20 s that say "decisão", 20 s of silence, 5 s that say "do juiz".
std::vector<float> forty_five_seconds() {
    auto samples = speak({{De, 1}, {Ci, 1}, {Sao, 1}});
    // Padding to exactly 20 s puts the next append on a chunk boundary, so the middle chunk holds
    // nothing but silence.
    append(samples, silence(20 * second - samples.size()));
    append(samples, silence(20 * second));
    append(samples, speak({{Silence, 1}, {Do, 1}, {Juiz, 1}}));
    append(samples, silence(45 * second - samples.size()));
    return samples;
}

class ParakeetEngineTest : public ::testing::Test {
protected:
    // Each test gets its own cache, so a model loaded by one test cannot satisfy another.
    ModelCache cache;
};

TEST_F(ParakeetEngineTest, TranscribesWindowsAtAnyRateInChunks) {
    auto engine = cache.engine(graphs("small"));
    ASSERT_TRUE(engine) << engine.error();
    EXPECT_EQ((*engine)->name(), "parakeet-ptbr-int8 (VELKARDA, on-device)");

    // At 48 kHz each sample of the 16 kHz signal is held for three.
    auto at_48k = [](const std::vector<float>& samples) {
        std::vector<float> out;
        // The 960,000 samples of the 60 s signal become 2,880,000, which would be nine chunks if
        // they were cut before resampling instead of three.
        for (const float s : samples) out.insert(out.end(), 3, s);
        return out;
    };
    auto sixty = speak({{Juiz, 1}});
    // Each group of words starts on a 20 s boundary, so no word is split between chunks.
    append(sixty, silence(20 * second - sixty.size()));
    append(sixty, speak({{De, 1}}));
    append(sixty, silence(40 * second - sixty.size()));
    append(sixty, speak({{Pra, 1}, {Zo, 1}}));
    append(sixty, silence(60 * second - sixty.size()));

    struct Case {
        std::string name;
        std::vector<float> samples;
        std::uint32_t rate;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"45 s at 16 kHz: the empty middle chunk leaves one space", forty_five_seconds(), 16'000,
         "decisão do juiz"},
        {"60 s at 48 kHz are three chunks after resampling", at_48k(sixty), 48'000, "juiz de prazo"},
        {"a short window", speak({{O, 1}, {Juiz, 1}}), 16'000, "o juiz"},
        {"silence", silence(3 * second), 16'000, ""},
        {"empty", {}, 16'000, ""},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        const auto text = (*engine)->transcribe_window(c.samples, c.rate);
        const auto printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(text, c.text) << c.name;
        // A failed window also returns an empty text; only the empty stderr shows that silence and
        // the empty window were handled without an error.
        EXPECT_EQ(printed, "") << c.name;
    }
}

TEST_F(ParakeetEngineTest, AFailedChunkIsPrintedAndTheWindowIsEmpty) {
    norvalesk::testing::TempFolder folder;
    for (const auto name : {encoder_file, decoder_joint_file, preprocessor_file, vocabulary_file})
        fs::copy_file(graphs("bad-state") / name, folder.path() / name);
    auto engine = cache.engine(folder.path());
    // The faulty state shape does not stop the load; it surfaces when the first chunk runs.
    ASSERT_TRUE(engine) << engine.error();

    ::testing::internal::CaptureStderr();
    const auto text = (*engine)->transcribe_window(speak({{De, 1}}), 16'000);
    const auto printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "");
    EXPECT_EQ(printed,
              "[meetings] janela de transcrição falhou: forma inesperada da entrada 'input_states_1': [-1, 1, 8]\n");

    ::testing::internal::CaptureStderr();
    // This uses the same engine after its failed window. A broken lock would print a line even for
    // an empty window, so the silence also shows that an ordinary failure leaves the lock usable.
    EXPECT_EQ((*engine)->transcribe_window({}, 16'000), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "an empty window runs no graph";
}

TEST(ParakeetEnginePoisonTest, ABrokenModelLockFailsEveryLaterWindow) {
    auto model = ParakeetModel::load(graphs("small"));
    ASSERT_TRUE(model) << model.error();
    // The test keeps its own handle to the guarded model, so it can break the lock before an
    // engine shares it.
    auto shared = std::make_shared<support::Guarded<ParakeetModel>>(std::move(*model));
    try {
        auto access = shared->lock("travado");
        ASSERT_TRUE(access);
        // The exception leaves while access is still held, and unwinding through the held lock is
        // what marks the model as broken.
        throw std::runtime_error("falha no meio de uma janela");
    } catch (const std::runtime_error&) {
    }
    ParakeetEngine engine(shared);
    const std::string line = "[meetings] janela de transcrição falhou: o modelo de transcrição está travado por uma "
                             "falha anterior\n";
    // The empty window is included because the lock is checked before the samples: even with
    // nothing to decode, the broken model is reported.
    for (const auto& samples : {std::vector<float>{}, speak({{De, 1}})}) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(engine.transcribe_window(samples, 16'000), "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), line) << samples.size() << " samples";
    }
}

TEST(ParakeetEnginePoisonTest, AChunkThatThrowsFailsItsWindowAndEveryLaterOne) {
    // A model whose first chunk runs out of memory; later chunks would decode.
    support::Guarded<int> model(0);
    const auto chunk = [](int& chunks_run, std::span<const float>) -> Result<std::string> {
        // The count goes up before the throw, so a second call would return "juiz". An empty text
        // for the later window can therefore come only from the broken lock.
        if (chunks_run++ == 0) throw std::bad_alloc();
        return std::string("juiz");
    };
    struct Case {
        const char* what;
        std::string line;
    };
    // The order matters, since both windows share one model: the first breaks the lock and the
    // second finds it broken.
    for (const auto& c : {Case{"the window whose chunk throws", "[meetings] janela de transcrição falhou: std::bad_alloc\n"},
                          Case{"a later window", "[meetings] janela de transcrição falhou: o modelo de transcrição está "
                                                 "travado por uma falha anterior\n"}}) {
        ::testing::internal::CaptureStderr();
        // The exception must not escape: it becomes a printed line with its what() text and an
        // empty result.
        EXPECT_EQ(transcribe_guarded(model, speak({{Juiz, 1}}), 16'000, chunk), "") << c.what;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line) << c.what;
    }
    EXPECT_TRUE(model.is_broken());
}

TEST_F(ParakeetEngineTest, AFailedLoadCachesNothingAndASuccessfulOneIsKept) {
    norvalesk::testing::TempFolder folder;
    // The preprocessor is left out on purpose, so the first load fails on exactly that file.
    for (const auto name : {encoder_file, decoder_joint_file, vocabulary_file})
        fs::copy_file(graphs("small") / name, folder.path() / name);

    auto first = cache.engine(folder.path());
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(),
              "arquivo do modelo ausente: nemo128.onnx (o provisionamento do onboarding deveria tê-lo baixado)");

    fs::copy_file(graphs("small") / preprocessor_file, folder.path() / preprocessor_file);
    // The same cache and folder now succeed, which shows that the earlier failure was not
    // remembered.
    auto second_try = cache.engine(folder.path());
    ASSERT_TRUE(second_try) << second_try.error();

    // Once loaded, the folder is not read again, and every engine decodes with the same model.
    fs::remove_all(folder.path() / "");
    auto third = cache.engine(folder.path());
    ASSERT_TRUE(third) << third.error();
    EXPECT_EQ((*third)->transcribe_window(speak({{De, 1}, {Ci, 1}, {Sao, 1}}), 16'000), "decisão");
    // The engine obtained before the folder was deleted must go on working beside the later one.
    EXPECT_EQ((*second_try)->transcribe_window(speak({{Juiz, 1}}), 16'000), "juiz");
}

TEST(SharedEngineTest, ThePinnedModelSourceLoadsTheProcessWideEngine) {
    PinnedSpeechModel source(ModelPin{"repositorio/modelo", "0123456789012345678901234567890123456789"});
    auto engine = source.load(graphs("small"));
    ASSERT_TRUE(engine) << engine.error();
    EXPECT_EQ((*engine)->name(), engine_name);
    // The process's cache now holds the model: a folder without it still gives the same engine.
    auto again = shared_engine("/nonexistent/model/folder");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ((*again)->transcribe_window(speak({{O, 1}}), 16'000), "o");
}

} // namespace
} // namespace norvalesk::meetings::parakeet

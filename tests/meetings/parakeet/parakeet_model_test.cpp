/*
 * Runs ParakeetModel on generated model folders, first loading them and then taking audio through
 * preprocessing, encoding and decoding. Load tests that need a damaged folder copy "small" into a
 * temporary one, so the generated original stays as it was. The other tests load a variant in
 * place and feed it audio from speak, where a frame carries one token and one duration, so the
 * expected text follows from the scripted frames.
 */
#include "meetings/parakeet/parakeet_model.hpp"

#include "meetings/test_support.hpp"
#include "support/text.hpp"
#include "meetings/parakeet/test_graphs.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace norvalesk::meetings::parakeet {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// A model folder holding the named files of a generated variant.
void copy_files(const fs::path& from, const fs::path& to, const std::vector<std::string_view>& names) {
    for (const auto name : names) fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing);
}

const std::vector<std::string_view> all_files = {encoder_file, decoder_joint_file, preprocessor_file, vocabulary_file};

// Load reports the first problem in the order encoder, decoder/joint, preprocessor, vocabulary.
// Each case therefore supplies one more file than the last and expects the next name. An absent
// vocabulary gives a read error with the system's reason, without the onboarding hint of the
// graphs.
TEST(ParakeetModelLoadTest, NamesTheFirstFileThatIsMissingOrBroken) {
    const std::string missing_tail = " (o provisionamento do onboarding deveria tê-lo baixado)";
    struct Case {
        std::string name;
        std::vector<std::string_view> present;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"empty folder", {}, concat("arquivo do modelo ausente: encoder-model.int8.onnx", missing_tail)},
        {"only the encoder", {encoder_file},
         concat("arquivo do modelo ausente: decoder_joint-model.int8.onnx", missing_tail)},
        {"preprocessor missing after two sessions", {encoder_file, decoder_joint_file},
         concat("arquivo do modelo ausente: nemo128.onnx", missing_tail)},
        {"vocabulary missing", {encoder_file, decoder_joint_file, preprocessor_file},
         "falha ao ler vocab.txt do modelo: No such file or directory"},
    };
    for (const auto& c : cases) {
        norvalesk::testing::TempFolder folder;
        copy_files(graphs("small"), folder.path(), c.present);
        auto model = ParakeetModel::load(folder.path());
        ASSERT_FALSE(model) << c.name;
        EXPECT_EQ(model.error(), c.error) << c.name;
    }
}

TEST(ParakeetModelLoadTest, RefusesGraphsAndVocabulariesThatAreNotUsable) {
    struct Case {
        std::string name;
        std::string_view file;
        std::string content;
        // For the two graph cases this stops before the loader's reason, and for the absurd id
        // before the allowed maximum.
        std::string error_prefix;
    };
    const std::vector<Case> cases = {
        {"encoder not a graph", encoder_file, "não é onnx", "falha ao carregar encoder-model.int8.onnx: "},
        {"preprocessor not a graph", preprocessor_file, "", "falha ao carregar nemo128.onnx: "},
        {"vocabulary without the blank", vocabulary_file, "a 0\n",
         "vocab.txt sem o token <blk> — não é o vocabulário esperado"},
        {"vocabulary with an absurd id", vocabulary_file, "<blk> 0\na 4000000000\n",
         "vocab.txt com id de token fora do limite: 4000000000"},
        {"vocabulary not UTF-8", vocabulary_file, "a\xff 1\n<blk> 0\n",
         "falha ao ler vocab.txt do modelo: o arquivo não é texto UTF-8 válido"},
    };
    for (const auto& c : cases) {
        norvalesk::testing::TempFolder folder;
        copy_files(graphs("small"), folder.path(), all_files);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before load reads the file. Binary mode with truncation leaves exactly the bytes of the
        // case, including the invalid 0xFF.
        std::ofstream(folder.path() / c.file, std::ios::binary | std::ios::trunc) << c.content;
        auto model = ParakeetModel::load(folder.path());
        ASSERT_FALSE(model) << c.name;
        EXPECT_TRUE(model.error().starts_with(c.error_prefix)) << c.name << ": " << model.error();
        EXPECT_GT(model.error().size(), c.error_prefix.size() - 1) << c.name;
    }
}

TEST(ParakeetModelLoadTest, LoadsTheVocabularyWithTheBlankLast) {
    auto model = ParakeetModel::load(graphs("small"));
    ASSERT_TRUE(model) << model.error();
    // The list is indexed by token id, so its size is the highest id plus one: a blank at 1024
    // gives 1025.
    EXPECT_EQ(model->vocab_size(), 1025U);
    EXPECT_EQ(model->blank_id(), 1024U);
    EXPECT_EQ(model->vocabulary()[De], " de");
    EXPECT_EQ(model->vocabulary()[1024], "<blk>");
}

TEST(ParakeetModelTest, DecoderStatesFollowTheGraphsInputs) {
    auto good = ParakeetModel::load(graphs("small"));
    ASSERT_TRUE(good) << good.error();
    for (const char* name : {"input_states_1", "input_states_2"}) {
        auto state = good->create_decoder_state(name);
        ASSERT_TRUE(state) << state.error();
        auto shape = state->value.shape();
        ASSERT_TRUE(shape) << shape.error();
        EXPECT_EQ(shape->dims, (std::vector<std::int64_t>{2, 1, 8})) << name; // declared [2, -1, 8]
        EXPECT_EQ(state->zeros, std::vector<float>(16, 0.0F)) << name;
    }
    // The first name is no input at all. The second is a real input, but its shape [1, 1] has two
    // dimensions where the states above have three.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"input_states_3", "entrada 'input_states_3' ausente no decoder/joint"},
        {"targets", "forma inesperada da entrada 'targets': [1, 1]"},
    };
    for (const auto& [name, error] : refused) {
        auto state = good->create_decoder_state(name);
        ASSERT_FALSE(state) << name;
        EXPECT_EQ(state.error(), error);
    }

    // This variant loads, and the shape is refused only when a state is made. An open first
    // dimension is an error, while the open middle one above is filled with 1.
    auto bad = ParakeetModel::load(graphs("bad-state"));
    ASSERT_TRUE(bad) << bad.error();
    auto state = bad->create_decoder_state("input_states_1");
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error(), "forma inesperada da entrada 'input_states_1': [-1, 1, 8]");
}

// A token's duration says how many frames decoding moves on, and the last emitted token goes back
// into the joint network. Juiz with duration 2 at frame 0 leads to frame 2, so O at frame 1 is
// passed over and the text is "juiz do".
TEST(ParakeetModelTest, TranscribesAChunkThroughTheThreeGraphs) {
    auto model = ParakeetModel::load(graphs("small"));
    ASSERT_TRUE(model) << model.error();
    struct Case {
        std::string name;
        std::vector<float> samples;
        std::string text;
    };
    // With 1279 extra zero samples, one less than a frame of 1280, the chunk still holds a single
    // whole frame.
    auto with_tail = [](std::vector<Frame> frames, std::size_t extra) {
        auto samples = speak(frames);
        append(samples, silence(extra));
        return samples;
    };
    const std::vector<Case> cases = {
        {"word pieces join", speak({{De, 1}, {Ci, 1}, {Sao, 1}}), "decisão"},
        {"silence between words", speak({{Do, 1}, {Silence, 0}, {Silence, 1}, {Juiz, 1}}), "do juiz"},
        {"a duration of 2 skips the next frame", speak({{Juiz, 2}, {O, 1}, {Do, 1}}), "juiz do"},
        {"a duration of 4 skips three frames", speak({{Pra, 4}, {O, 1}, {O, 1}, {De, 1}, {Zo, 1}}), "prazo"},
        {"a token with duration 0 is emitted once, then the frame moves on",
         speak({{Pra, 0}, {Zo, 0}, {Silence, 0}}), "prazo"},
        {"the previous token is fed back: a repeat after silence is not emitted again",
         speak({{Juiz, 1}, {Silence, 1}, {Juiz, 1}, {O, 1}}), "juiz o"},
        {"silence gives nothing", silence(32000), ""},
        {"a partial last frame is not decoded", with_tail({{De, 1}}, frame_samples - 1), "de"},
    };
    for (const auto& c : cases) {
        auto text = model->transcribe_chunk(c.samples);
        // An empty transcript is a success, not an error: 32000 zero samples make 25 whole frames
        // that emit nothing.
        ASSERT_TRUE(text) << c.name << ": " << text.error();
        EXPECT_EQ(*text, c.text) << c.name;
    }
}

TEST(ParakeetModelTest, AChunkFailsWithTheTextOfTheStepThatBroke) {
    struct Case {
        std::string name;
        const char* variant;
        std::vector<float> samples;
        std::string error;
        bool prefix_only;
    };
    // Two whole frames, 2560 samples, are enough for the preprocessor, so the failure comes from
    // the variant's graph. The first case is the reverse: a good model given only 100 samples.
    const auto word = speak({{De, 1}, {Ci, 1}});
    const std::vector<Case> cases = {
        {"the preprocessor cannot run", "small", silence(100), "pré-processador falhou: ", true},
        {"preprocessor without features_lens", "no-features-lens", word,
         "saída 'features_lens' ausente no pré-processador", false},
        {"encoder without encoded_lengths", "no-encoded-lengths", word, "saída 'encoded_lengths' ausente no encoder",
         false},
        {"decoder/joint without output_states_2", "no-output-states-2", word,
         "saída 'output_states_2' ausente no decoder/joint", false},
        {"a state output of two dimensions", "flat-state-output", word,
         "saída 'output_states_1' do decoder/joint com forma [2, 8], esperadas três dimensões", false},
        {"the decoder/joint refuses int32 targets", "int64-targets", word, "decoder/joint falhou: ", true},
        {"a state input whose first dimension is open", "bad-state", word,
         "forma inesperada da entrada 'input_states_1': [-1, 1, 8]", false},
    };
    for (const auto& c : cases) {
        auto model = ParakeetModel::load(graphs(c.variant));
        // Loading must succeed for every variant here, because an absent output, a wrong output
        // shape or a wrong input type shows up only when a chunk runs.
        ASSERT_TRUE(model) << c.name << ": " << model.error();
        auto text = model->transcribe_chunk(c.samples);
        // The message is evaluated only if the assertion fails, and then text holds a value that
        // can be read.
        ASSERT_FALSE(text) << c.name << ": gave \"" << *text << '"';
        if (c.prefix_only) {
            EXPECT_TRUE(text.error().starts_with(c.error)) << c.name << ": " << text.error();
            EXPECT_GT(text.error().size(), c.error.size()) << c.name << ": the runtime's text follows";
        } else {
            EXPECT_EQ(text.error(), c.error) << c.name;
        }
    }
}

TEST(ParakeetModelTest, EncodesFramesAsRowsOfTheEncoderWidth) {
    auto model = ParakeetModel::load(graphs("small"));
    ASSERT_TRUE(model) << model.error();
    auto samples = speak({{De, 2}, {Silence, 0}, {Juiz, 3}});
    // 3 x 1280 + 600 makes 4440 samples. The last 600 do not fill a frame, so the count below
    // stays 3.
    append(samples, silence(600));
    auto features = model->preprocess(samples);
    ASSERT_TRUE(features) << features.error();
    auto frames = model->encode(*features);
    ASSERT_TRUE(frames) << frames.error();
    ASSERT_EQ(frames->width, 16U);
    ASSERT_EQ(frames->count, 3U);
    ASSERT_EQ(frames->values.size(), 3U * 16U);
    // Column 0 is (1024 - token) / 1000 and column 1 is duration / 10. De with duration 2 gives
    // 1.023 and 0.2, and Juiz with 3 gives 1.019 and 0.3.
    const std::vector<std::pair<float, float>> expected = {{1.023F, 0.2F}, {0.0F, 0.0F}, {1.019F, 0.3F}};
    for (std::size_t t = 0; t < expected.size(); ++t) {
        // Rows lie one after another, so frame t starts at t * 16. Neighbouring token ids differ
        // by 0.001 in column 0, so a tolerance of 1e-4 still tells them apart.
        EXPECT_NEAR(frames->values[t * 16 + 0], expected[t].first, 1e-4) << "frame " << t;
        EXPECT_NEAR(frames->values[t * 16 + 1], expected[t].second, 1e-4) << "frame " << t;
    }
}

} // namespace
} // namespace norvalesk::meetings::parakeet

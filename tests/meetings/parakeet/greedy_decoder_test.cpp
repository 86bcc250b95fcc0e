/*
 * These tests drive the greedy decoder with scripted joint outputs instead of a real network.
 * pick_token and frames_to_advance are checked first on single logit vectors; greedy_decode then
 * combines them over whole frame sequences. The fake joint records the frame, target and adopted
 * state of each step, so a test checks the path taken as well as the tokens. A script that is too
 * short makes the step fail.
 */
#include "meetings/parakeet/greedy_decoder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace norvalesk::meetings::parakeet {
namespace {

// The blank is the last index of the vocabulary, so valid token logits are at 0 to 9 and duration
// logits start at index 10.
constexpr std::uint64_t vocab = 10;
constexpr std::int32_t blank = 9;

// Joint output: the token logit peaks at `token`; with a duration head, its logit peaks at `duration`.
std::vector<float> joint(std::int32_t token, std::optional<std::size_t> duration, std::size_t durations = 5) {
    // With the default head there are 15 values, otherwise 10. For example, joint(4, 2) peaks at
    // index 4 and at 10 + 2 = 12.
    std::vector<float> out(vocab + (duration ? durations : 0), 0.0F);
    out[static_cast<std::size_t>(token)] = 1.0F;
    if (duration) out[vocab + *duration] = 1.0F;
    return out;
}

struct Call {
    std::size_t frame;
    std::int32_t target;
    // Equal numbers in two successive calls mean that the step between them did not change the
    // state, as after a blank.
    int state; // how many states the decoder had adopted when this step ran
    friend bool operator==(const Call&, const Call&) = default;
};

// Answers the scripted outputs in order and records what each step was given.
class ScriptedJoint final : public JointStep {
public:
    explicit ScriptedJoint(std::vector<std::vector<float>> outputs) : m_outputs(std::move(outputs)) {}

    Result<std::span<const float>> step(std::size_t frame, std::int32_t target) override {
        // Running past the script becomes an ordinary failure instead of a read out of bounds, so
        // a decoder that takes too many steps fails its case.
        if (calls.size() >= m_outputs.size()) return failure("mais passos que o roteiro");
        calls.push_back({frame, target, m_state});
        // The new state is derived from the adopted one and stays pending. Steps repeated without
        // adoption therefore give the same pending number rather than counting up.
        m_pending = m_state + 1;
        // The span points into m_outputs, which is not modified after construction, so it stays
        // valid for the life of the fake.
        return std::span<const float>(m_outputs[calls.size() - 1]);
    }
    void adopt_state() override { m_state = m_pending; }

    std::vector<Call> calls;

private:
    std::vector<std::vector<float>> m_outputs;
    int m_state = 0;
    int m_pending = 0;
};

TEST(PickTokenTest, LargestTokenLogitWithTheLaterIndexOnTies) {
    struct Case {
        std::string name;
        std::vector<float> logits;
        std::uint64_t vocab_size;
        std::int32_t expected;
    };
    // Only indices below both the vocabulary size and the number of logits compete: in {0, 1, 0,
    // 0, 99} with size 4, the 99 at index 4 is ignored and 1 wins. The single value -4 still gives
    // token 0, so the search must not start from a maximum of zero. With nothing to compare, the
    // blank is returned.
    const std::vector<Case> cases = {
        {"tie between 3 and 7 picks 7", {0, 0, 0, 5, 0, 0, 0, 5, 0, 0}, 10, 7},
        {"single maximum", {0, 9, 0, 5}, 4, 1},
        {"duration logits are not tokens", {0, 1, 0, 0, 99}, 4, 1},
        {"fewer logits than the vocabulary", {2, 3}, 10, 1},
        {"no logits gives the blank", {}, 10, blank},
        {"empty vocabulary gives the blank", {1, 2, 3}, 0, blank},
        {"one value gives token 0", {-4}, 10, 0},
        {"all equal picks the last", {1, 1, 1}, 3, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(pick_token(c.logits, c.vocab_size, blank), c.expected) << c.name;
}

TEST(FramesToAdvanceTest, DurationHeadThenTheBlankAndEmissionRule) {
    struct Case {
        std::string name;
        std::vector<float> logits;
        bool blank;
        // This counts the tokens already emitted at the frame before the current one, so 3 means
        // that the current token is the fourth.
        unsigned emitted;
        std::size_t expected;
    };
    // A duration of 1 to 4 is taken as it is. Duration 0 stays on the frame for a token, but
    // becomes 1 for a blank or for the fourth token, which keeps the walk finite. A peak at 5 or
    // above also moves one frame. In the tie case indices 11 and 13 are equal, so the later one
    // gives 3.
    const std::vector<Case> cases = {
        {"duration 1 to 4 moves that many", joint(1, 3), false, 0, 3},
        {"duration 4", joint(1, 4), false, 0, 4},
        {"duration on a blank", joint(blank, 2), true, 0, 2},
        {"duration 0 keeps a token on its frame", joint(1, 0), false, 0, 0},
        {"duration 0 with two emitted still stays", joint(1, 0), false, 2, 0},
        {"duration 0 after three emissions moves on", joint(1, 0), false, 3, 1},
        {"duration 0 on a blank moves on", joint(blank, 0), true, 0, 1},
        {"duration 6 of a wider head moves one", joint(1, 6, 8), false, 0, 1},
        {"duration 5 of a wider head moves one", joint(1, 5, 6), false, 0, 1},
        {"equal duration logits pick the later", [] {
             auto l = joint(1, 1);
             l[vocab + 3] = 1.0F;
             return l;
         }(), false, 0, 3},
        {"vocab_size + 1 outputs is no duration head", [] {
             auto l = joint(1, std::nullopt);
             l.push_back(5.0F);
             return l;
         }(), false, 0, 0},
        {"no duration head, blank", joint(blank, std::nullopt), true, 0, 1},
        {"no duration head, fourth token", joint(1, std::nullopt), false, 3, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(frames_to_advance(c.logits, vocab, c.blank, c.emitted), c.expected) << c.name;
}

TEST(GreedyDecodeTest, WalksTheFramesAsTheJointSays) {
    struct Case {
        std::string name;
        std::size_t frames;
        std::vector<std::vector<float>> outputs;
        std::vector<std::int32_t> tokens;
        std::vector<Call> calls;
    };
    // In the four-token case, tokens 1 to 4 come from frame 0, and the fourth forces a move to
    // frame 1. The count restarts there, so token 5 stays and the blank then ends the walk. In the
    // skipping case, frame 0 + 2 gives 2, and 2 + 4 gives 6, past the 5 frames, so two steps are
    // enough. The first target is the blank, since no token exists yet.
    const std::vector<Case> cases = {
        {"blank with duration 0 visits every frame once",
         3,
         {joint(blank, 0), joint(blank, 0), joint(blank, 0)},
         {},
         {{0, blank, 0}, {1, blank, 0}, {2, blank, 0}}},
        {"a token with duration 0 stays on its frame, then a blank moves on",
         2,
         {joint(4, 0), joint(blank, 0), joint(blank, 0)},
         {4},
         {{0, blank, 0}, {0, 4, 1}, {1, 4, 1}}},
        {"at most four tokens at one frame: the fourth moves on by one",
         2,
         {joint(1, 0), joint(2, 0), joint(3, 0), joint(4, 0), joint(5, 0), joint(blank, 0)},
         {1, 2, 3, 4, 5},
         {{0, blank, 0}, {0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {1, 4, 4}, {1, 5, 5}}},
        {"without a duration head tokens stay until the fourth",
         1,
         {joint(1, std::nullopt), joint(2, std::nullopt), joint(3, std::nullopt), joint(4, std::nullopt)},
         {1, 2, 3, 4},
         {{0, blank, 0}, {0, 1, 1}, {0, 2, 2}, {0, 3, 3}}},
        {"durations skip frames and may pass the end",
         5,
         {joint(1, 2), joint(2, 4)},
         {1, 2},
         {{0, blank, 0}, {2, 1, 1}}},
        {"targets feed the last token, also after blanks; blanks keep the state",
         5,
         {joint(2, 1), joint(4, 1), joint(blank, 1), joint(blank, 1), joint(6, 1)},
         {2, 4, 6},
         {{0, blank, 0}, {1, 2, 1}, {2, 4, 2}, {3, 4, 2}, {4, 4, 2}}},
        {"no frames runs nothing", 0, {}, {}, {}},
    };
    for (const auto& c : cases) {
        // The fake keeps its script position and state, so each case needs a new one.
        ScriptedJoint fake(c.outputs);
        auto tokens = greedy_decode(fake, c.frames, vocab, blank);
        ASSERT_TRUE(tokens) << c.name << ": " << tokens.error();
        EXPECT_EQ(*tokens, c.tokens) << c.name;
        // The fake complains only about extra steps; comparing the calls also catches missing ones
        // and wrong targets.
        EXPECT_EQ(fake.calls, c.calls) << c.name;
    }
}

TEST(GreedyDecodeTest, AfterTokensTwelveAndFortyTheNextStepFeedsForty) {
    // After tokens 12 and 40 and then blanks, the next step still feeds 40.
    constexpr std::uint64_t wide_vocab = 64;
    constexpr std::int32_t wide_blank = 63;
    // The duration logit peaks at index 64 + 1, so each step moves one frame and the 4 frames use
    // exactly the 4 outputs.
    auto wide = [](std::int32_t token) {
        std::vector<float> out(wide_vocab + 5, 0.0F);
        out[static_cast<std::size_t>(token)] = 1.0F;
        out[wide_vocab + 1] = 1.0F;
        return out;
    };
    ScriptedJoint fake({wide(12), wide(40), wide(wide_blank), wide(wide_blank)});
    auto tokens = greedy_decode(fake, 4, wide_vocab, wide_blank);
    ASSERT_TRUE(tokens) << tokens.error();
    EXPECT_EQ(*tokens, (std::vector<std::int32_t>{12, 40}));
    std::vector<std::int32_t> targets;
    for (const auto& call : fake.calls) targets.push_back(call.target);
    // The last target repeats 40 because the blank at frame 2 is not fed back as a token.
    EXPECT_EQ(targets, (std::vector<std::int32_t>{wide_blank, 12, 40, 40}));
}

TEST(GreedyDecodeTest, AFailedStepEndsTheDecoding) {
    // The script has one output for 3 frames: token 1 moves to frame 1, where the second step
    // fails. The token already found is lost and the step's message comes back unchanged.
    ScriptedJoint fake({joint(1, 1)});
    auto tokens = greedy_decode(fake, 3, vocab, blank);
    ASSERT_FALSE(tokens);
    EXPECT_EQ(tokens.error(), "mais passos que o roteiro");
}

} // namespace
} // namespace norvalesk::meetings::parakeet

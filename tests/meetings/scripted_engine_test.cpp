/*
 * Pins the canned phrases of the scripted engine, their order, and a name that says it is no real
 * transcription.
 */
#include "meetings/scripted_engine.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace norvalesk::meetings::scripted {
namespace {

TEST(ScriptedEngineTest, CyclesPhrasesAndEveryWindowUsesOneUp) {
    struct Call {
        std::size_t samples;
        std::uint32_t rate;
        const char* expected;
    };
    // Five phrases repeat, so the sixth call gives the first again. The empty window returns no
    // text but still uses up the second phrase, which is first seen in the seventh call. A zero
    // rate changes nothing.
    const Call calls[] = {
        {1000, 48000, "confirmando os pontos da conversa"},
        {0, 48000, ""},
        {1000, 16000, "vou revisar o documento e retorno"},
        {1000, 0, "ficou definido o valor de entrada"},
        {1000, 48000, "preciso dos comprovantes atualizados"},
        {1000, 48000, "confirmando os pontos da conversa"},
        {1, 48000, "o prazo combinado é a próxima semana"},
    };
    ScriptedEngine engine;
    for (const Call& call : calls) {
        EXPECT_EQ(engine.transcribe_window(std::vector<float>(call.samples, 0.3F), call.rate), call.expected);
        EXPECT_EQ(engine.name(), "scripted de desenvolvimento (não é transcrição real)");
    }
}

} // namespace
} // namespace norvalesk::meetings::scripted

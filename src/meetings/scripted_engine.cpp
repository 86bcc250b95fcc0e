/*
 * Answers speech windows from a fixed list of phrases, chosen by the number of calls and not by
 * the sound.
 */
#include "meetings/scripted_engine.hpp"

#include <array>
#include <string>

namespace norvalesk::meetings::scripted {

namespace {

constexpr std::array<std::string_view, 5> phrases{
    "confirmando os pontos da conversa",
    "o prazo combinado é a próxima semana",
    "vou revisar o documento e retorno",
    "ficou definido o valor de entrada",
    "preciso dos comprovantes atualizados",
};

} // namespace

std::string_view ScriptedEngine::name() const { return "scripted de desenvolvimento (não é transcrição real)"; }

std::string ScriptedEngine::transcribe_window(std::span<const float> samples, std::uint32_t) {
    // Counted before the empty check: if the second call is empty, the third still gets the third
    // phrase. The sixth call has index 5, and 5 % 5 starts the list again.
    const std::uint64_t index = m_counter++;
    if (samples.empty()) return {};
    return std::string(phrases[index % phrases.size()]);
}

} // namespace norvalesk::meetings::scripted

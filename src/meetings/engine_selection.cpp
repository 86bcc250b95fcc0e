/*
 * Chooses the transcriber for a recording by testing the environment switch first and the model
 * snapshot second. The two query functions apply the same tests without loading, so their answer
 * describes the moment of the call.
 */
#include "meetings/engine_selection.hpp"

#include "meetings/scripted_engine.hpp"

#include <cstdlib>
#include <cstring>

namespace norvalesk::meetings::engine {

// The header's extern declaration gives this constant external linkage; a const at namespace scope
// would otherwise be local to this file.
const std::string_view engine_unavailable_text =
    "o modelo local (Parakeet pt-BR, veredito 1.4 / regra 14) não está provisionado nesta máquina. O download "
    "acontece no onboarding (decisão N6) — acompanhe o cartão de modelo e inicie a gravação quando ele mostrar "
    "pronto. Para desenvolver o pipeline sem o modelo, defina NORVALESK_MEETINGS_DEV_ENGINE=1 (engine scripted, "
    "rotula cada frase como tal).";

bool dev_engine_enabled() {
    const char* value = std::getenv(dev_engine_variable);
    // Unset, empty, "0" and "true" all count as off.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

Result<std::unique_ptr<gate::engine::LocalTranscriber>> resolve_engine(const std::filesystem::path& model_dir,
                                                                       SpeechModelSource& models) {
    if (dev_engine_enabled()) return std::make_unique<scripted::ScriptedEngine>();
    // Loading can still fail after the readiness test; that error is returned as it is.
    if (models.snapshot_ready(model_dir)) return models.load(model_dir);
    return failure(std::string(engine_unavailable_text));
}

bool engine_available(const std::filesystem::path& model_dir, SpeechModelSource& models) {
    return dev_engine_enabled() || models.snapshot_ready(model_dir);
}

std::optional<std::string> engine_error(const std::filesystem::path& model_dir, SpeechModelSource& models) {
    if (engine_available(model_dir, models)) return std::nullopt;
    return std::string(engine_unavailable_text);
}

} // namespace norvalesk::meetings::engine

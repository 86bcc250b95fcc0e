#include "meetings/model_manager.hpp"

#include <cstdlib>

#ifndef NORVALESK_MODEL_REVISION
#error "NORVALESK_MODEL_REVISION must come from the build (it may be empty)"
#endif
#ifndef NORVALESK_MODEL_HUB
#error "NORVALESK_MODEL_HUB must come from the build"
#endif

namespace norvalesk::meetings {

// Nothing else may live in this file: a second executable carries another snapshot and hub by
// linking only its own copy of this object.
ModelPin default_model_pin() {
    return {"halvorund/parakeet-tdt-0.6b-v3-ptBR-VELKARDA-onnx-int8", NORVALESK_MODEL_REVISION};
}

std::string default_hub_origin() {
    if (const char* origin = std::getenv("NORVALESK_MODEL_HUB"); origin && *origin) return origin;
    return NORVALESK_MODEL_HUB;
}

} // namespace norvalesk::meetings

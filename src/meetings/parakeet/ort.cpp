/*
 * Creates the process-wide ONNX Runtime environment and CPU memory description on first use, and
 * turns runtime statuses into results. environment() has to succeed before api() is used, because
 * api() dereferences the table without testing it. Each object is stored under its own mutex after
 * its creation call succeeded, so a failed attempt leaves the pointer null and the next caller
 * tries again.
 */
#include "meetings/parakeet/ort.hpp"

#include "support/text.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace norvalesk::meetings::parakeet::ort {

namespace {

// Only warnings and worse reach us (the environment's level); they go to the diagnostics.
void log_to_stderr(void*, OrtLoggingLevel, const char* category, const char*, const char*, const char* message) {
    std::fprintf(stderr, "[meetings] onnxruntime (%s): %s\n", category ? category : "", message ? message : "");
}

} // namespace

const OrtApi& api() {
    static const OrtApi* table = OrtGetApiBase()->GetApi(ORT_API_VERSION);
    return *table;
}

Status check(OrtStatus* status) {
    if (status == nullptr) return {};
    // The message lives inside the status, so it is copied before the status is released.
    std::string text = api().GetErrorMessage(status);
    api().ReleaseStatus(status);
    return failure(std::move(text));
}

Result<OrtEnv*> environment() {
    static std::mutex mutex;
    static OrtEnv* env = nullptr;
    std::lock_guard lock(mutex);
    if (env == nullptr) {
        // An older runtime than these headers has no table for their version.
        if (OrtGetApiBase()->GetApi(ORT_API_VERSION) == nullptr)
            return failure(concat("a ONNX Runtime carregada (", OrtGetApiBase()->GetVersionString(),
                                  ") não oferece a API ", std::to_string(ORT_API_VERSION)));
        OrtEnv* made = nullptr;
        NV_TRY_STATUS(check(
            api().CreateEnvWithCustomLogger(log_to_stderr, nullptr, ORT_LOGGING_LEVEL_WARNING, "norvalesk", &made)));
        env = made;
    }
    return env;
}

Result<const OrtMemoryInfo*> cpu_memory() {
    static std::mutex mutex;
    static OrtMemoryInfo* info = nullptr;
    std::lock_guard lock(mutex);
    if (info == nullptr) {
        OrtMemoryInfo* made = nullptr;
        // Goes straight to api(), so environment() must have succeeded before the first call here.
        NV_TRY_STATUS(check(api().CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &made)));
        info = made;
    }
    return info;
}

} // namespace norvalesk::meetings::parakeet::ort

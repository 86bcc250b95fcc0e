#pragma once

#include "support/result.hpp"

#include <onnxruntime_c_api.h>

#include <memory>

namespace norvalesk::meetings::parakeet::ort {

// The C API table of the loaded runtime, for the API version these headers describe. Only
// valid once environment() has succeeded, which checks that the runtime offers it.
[[nodiscard]] const OrtApi& api();

// Consumes a runtime status: success, or its message as the error text.
[[nodiscard]] Status check(OrtStatus* status);

// The process-wide environment, made on first use with a logging callback. It is never
// released: cached sessions live until the process ends and must not outlive it.
[[nodiscard]] Result<OrtEnv*> environment();

// Describes caller-owned CPU buffers handed to the runtime as tensors.
[[nodiscard]] Result<const OrtMemoryInfo*> cpu_memory();

template<typename T>
struct Release;
template<>
struct Release<OrtValue> {
    void operator()(OrtValue* value) const { api().ReleaseValue(value); }
};
template<>
struct Release<OrtSession> {
    void operator()(OrtSession* session) const { api().ReleaseSession(session); }
};
template<>
struct Release<OrtSessionOptions> {
    void operator()(OrtSessionOptions* options) const { api().ReleaseSessionOptions(options); }
};
template<>
struct Release<OrtTypeInfo> {
    void operator()(OrtTypeInfo* info) const { api().ReleaseTypeInfo(info); }
};
template<>
struct Release<OrtTensorTypeAndShapeInfo> {
    void operator()(OrtTensorTypeAndShapeInfo* info) const { api().ReleaseTensorTypeAndShapeInfo(info); }
};

// A runtime object released with its own release function.
template<typename T>
using Owned = std::unique_ptr<T, Release<T>>;

} // namespace norvalesk::meetings::parakeet::ort

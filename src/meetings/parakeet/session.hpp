#pragma once

#include "meetings/parakeet/ort.hpp"
#include "meetings/parakeet/tensor.hpp"
#include "support/result.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvalesk::meetings::parakeet::ort {

// What a graph declares for one of its inputs.
struct InputSlot {
    std::string name;
    ONNXType kind = ONNX_TYPE_UNKNOWN;
    std::optional<ONNXTensorElementDataType> element; // tensors only
    std::vector<std::int64_t> dims;                   // tensors only; an open dimension is -1
};

struct NamedInput {
    const char* name;
    const OrtValue* value;
};

// Time spent inside the runtime's Run, for measuring what the code around it costs.
struct RunClock {
    std::chrono::nanoseconds inside_run{0};
    std::uint64_t runs = 0;
};

// Every output of one run, addressed by name.
class RunOutputs {
public:
    RunOutputs(const std::vector<std::string>* names, std::vector<Tensor> values)
        : m_names(names), m_values(std::move(values)) {}
    // The output of that name, or null when the graph has none.
    [[nodiscard]] Tensor* find(std::string_view name);

private:
    const std::vector<std::string>* m_names;
    std::vector<Tensor> m_values;
};

// The options every speech session gets: all graph optimisations, the CPU provider alone with
// its memory arena off, the parallel execution mode.
[[nodiscard]] Result<Owned<OrtSessionOptions>> speech_session_options();

class Session {
public:
    [[nodiscard]] static Result<Session> create(const OrtSessionOptions& options, const std::filesystem::path& file);

    [[nodiscard]] const std::vector<InputSlot>& inputs() const { return m_inputs; }
    [[nodiscard]] const std::vector<std::string>& output_names() const { return m_output_names; }

    // Runs with the given inputs and asks for every output of the graph.
    [[nodiscard]] Result<RunOutputs> run(std::span<const NamedInput> inputs);

    void set_clock(RunClock* clock) { m_clock = clock; }

private:
    explicit Session(OrtSession* session) : m_session(session) {}
    [[nodiscard]] Status read_metadata();

    Owned<OrtSession> m_session;
    std::vector<InputSlot> m_inputs;
    std::vector<std::string> m_output_names;
    std::vector<const char*> m_output_pointers;
    RunClock* m_clock = nullptr;
};

} // namespace norvalesk::meetings::parakeet::ort

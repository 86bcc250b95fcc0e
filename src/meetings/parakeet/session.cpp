/*
 * Creates sessions from model files and runs them with named inputs. Session::create() reads the
 * names and input types once, and run() reuses the stored output names on each call, asking for
 * all the outputs the graph declares. Raw runtime objects are put into owning wrappers before the
 * next call that can fail, so an early return releases them.
 */
#include "meetings/parakeet/session.hpp"

#include <cpu_provider_factory.h>

namespace norvalesk::meetings::parakeet::ort {

namespace {

// A name the runtime allocated, copied and handed back to its allocator.
Result<std::string> take_name(OrtAllocator* allocator, char* raw) {
    std::string name = raw ? raw : "";
    NV_TRY_STATUS(check(api().AllocatorFree(allocator, raw)));
    return name;
}

} // namespace

// Names and values match by index. The names are reached through a pointer to the session's own
// list, so look outputs up before that session is moved or destroyed.
Tensor* RunOutputs::find(std::string_view name) {
    for (std::size_t i = 0; i < m_names->size(); ++i)
        if ((*m_names)[i] == name) return &m_values[i];
    return nullptr;
}

// environment() is called for its check of the API table, which the api() calls below rely on; the
// pointer itself is not needed.
Result<Owned<OrtSessionOptions>> speech_session_options() {
    (void)NV_TRY(environment());
    OrtSessionOptions* raw = nullptr;
    NV_TRY_STATUS(check(api().CreateSessionOptions(&raw)));
    Owned<OrtSessionOptions> options(raw);
    NV_TRY_STATUS(check(api().SetSessionGraphOptimizationLevel(options.get(), ORT_ENABLE_ALL)));
    // Without the arena, memory freed after a run is not kept in a pool for the next one. The 0
    // passed to the CPU provider below makes the same choice there.
    NV_TRY_STATUS(check(api().DisableCpuMemArena(options.get())));
    NV_TRY_STATUS(check(OrtSessionOptionsAppendExecutionProvider_CPU(options.get(), 0)));
    // Lets independent branches of a graph run at the same time.
    NV_TRY_STATUS(check(api().SetSessionExecutionMode(options.get(), ORT_PARALLEL)));
    return options;
}

Result<Session> Session::create(const OrtSessionOptions& options, const std::filesystem::path& file) {
    OrtEnv* env = NV_TRY(environment());
    OrtSession* raw = nullptr;
    NV_TRY_STATUS(check(api().CreateSession(env, file.c_str(), &options, &raw)));
    // Takes ownership first, so the runtime session is released if reading its metadata fails.
    Session session(raw);
    NV_TRY_STATUS(session.read_metadata());
    return session;
}

Status Session::read_metadata() {
    OrtAllocator* allocator = nullptr;
    NV_TRY_STATUS(check(api().GetAllocatorWithDefaultOptions(&allocator)));

    std::size_t input_count = 0;
    NV_TRY_STATUS(check(api().SessionGetInputCount(m_session.get(), &input_count)));
    for (std::size_t i = 0; i < input_count; ++i) {
        InputSlot slot;
        char* raw_name = nullptr;
        NV_TRY_STATUS(check(api().SessionGetInputName(m_session.get(), i, allocator, &raw_name)));
        slot.name = NV_TRY(take_name(allocator, raw_name));

        OrtTypeInfo* raw_type = nullptr;
        NV_TRY_STATUS(check(api().SessionGetInputTypeInfo(m_session.get(), i, &raw_type)));
        Owned<OrtTypeInfo> type(raw_type);
        NV_TRY_STATUS(check(api().GetOnnxTypeFromTypeInfo(type.get(), &slot.kind)));
        // A view into `type`, which owns it: it is not released separately and must not be used
        // after `type` ends. It stays null for an input that is not a tensor, whose slot then
        // keeps no element type.
        const OrtTensorTypeAndShapeInfo* tensor = nullptr;
        NV_TRY_STATUS(check(api().CastTypeInfoToTensorInfo(type.get(), &tensor)));
        if (slot.kind == ONNX_TYPE_TENSOR && tensor != nullptr) {
            ONNXTensorElementDataType element{};
            NV_TRY_STATUS(check(api().GetTensorElementType(tensor, &element)));
            slot.element = element;
            std::size_t rank = 0;
            NV_TRY_STATUS(check(api().GetDimensionsCount(tensor, &rank)));
            slot.dims.resize(rank);
            // An axis without a fixed size is reported as -1, so readers of these dims must test
            // them before sizing a buffer.
            NV_TRY_STATUS(check(api().GetDimensions(tensor, slot.dims.data(), rank)));
        }
        m_inputs.push_back(std::move(slot));
    }

    std::size_t output_count = 0;
    NV_TRY_STATUS(check(api().SessionGetOutputCount(m_session.get(), &output_count)));
    for (std::size_t i = 0; i < output_count; ++i) {
        char* raw_name = nullptr;
        NV_TRY_STATUS(check(api().SessionGetOutputName(m_session.get(), i, allocator, &raw_name)));
        m_output_names.push_back(NV_TRY(take_name(allocator, raw_name)));
    }
    // Collected after the last name is stored: a growing vector moves its strings, and a short
    // string keeps its characters inside itself, so earlier pointers would dangle.
    for (const auto& name : m_output_names) m_output_pointers.push_back(name.c_str());
    return {};
}

Result<RunOutputs> Session::run(std::span<const NamedInput> inputs) {
    std::vector<const char*> names;
    std::vector<const OrtValue*> values;
    names.reserve(inputs.size());
    values.reserve(inputs.size());
    for (const auto& input : inputs) {
        names.push_back(input.name);
        values.push_back(input.value);
    }
    // Null entries ask the runtime to allocate the outputs itself.
    std::vector<OrtValue*> raw_outputs(m_output_pointers.size(), nullptr);

    const auto started = std::chrono::steady_clock::now();
    OrtStatus* status = api().Run(m_session.get(), nullptr, names.data(), values.data(), values.size(),
                                  m_output_pointers.data(), m_output_pointers.size(), raw_outputs.data());
    // Counted before the status is looked at, so failed runs add to the clock too.
    if (m_clock) {
        m_clock->inside_run += std::chrono::steady_clock::now() - started;
        ++m_clock->runs;
    }

    std::vector<Tensor> outputs;
    outputs.reserve(raw_outputs.size());
    // Wrapped before the status is checked, so whatever the run left behind is released on failure
    // as well.
    for (OrtValue* raw : raw_outputs) outputs.emplace_back(raw);
    NV_TRY_STATUS(check(status));
    return RunOutputs(&m_output_names, std::move(outputs));
}

} // namespace norvalesk::meetings::parakeet::ort

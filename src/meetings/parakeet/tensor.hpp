#pragma once

#include "meetings/parakeet/ort.hpp"
#include "support/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvalesk::meetings::parakeet::ort {

// Element types the speech graphs exchange.
template<typename T>
struct ElementOf;
template<>
struct ElementOf<float> {
    static constexpr ONNXTensorElementDataType value = ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT;
};
template<>
struct ElementOf<std::int32_t> {
    static constexpr ONNXTensorElementDataType value = ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32;
};
template<>
struct ElementOf<std::int64_t> {
    static constexpr ONNXTensorElementDataType value = ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64;
};

[[nodiscard]] std::string_view element_name(ONNXTensorElementDataType type);

// Dimensions as "[2, -1, 640]" (an open dimension is -1).
[[nodiscard]] std::string format_dims(std::span<const std::int64_t> dims);

struct TensorShape {
    ONNXTensorElementDataType element = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    std::vector<std::int64_t> dims;
    std::size_t element_count = 0;
};

// One runtime value: either a tensor over a caller's buffer (which must outlive it) or a
// run's output, owned by the runtime.
class Tensor {
public:
    Tensor() = default;
    explicit Tensor(OrtValue* value) : m_value(value) {}

    template<typename T>
    [[nodiscard]] static Result<Tensor> over(std::span<T> data, std::span<const std::int64_t> dims) {
        return over_bytes(data.data(), data.size_bytes(), dims, ElementOf<T>::value);
    }

    [[nodiscard]] OrtValue* get() const { return m_value.get(); }
    [[nodiscard]] explicit operator bool() const { return m_value != nullptr; }

    // Element type and dimensions; fails for values that are not tensors.
    [[nodiscard]] Result<TensorShape> shape() const;

    // The elements in row-major order with the dimensions, refused when the element type differs.
    template<typename T>
    struct View {
        std::span<T> values;
        std::vector<std::int64_t> dims;
    };
    template<typename T>
    [[nodiscard]] Result<View<T>> view(std::string_view name) const {
        auto described = NV_TRY(shape());
        NV_TRY_STATUS(expect_element(name, described.element, ElementOf<T>::value));
        void* raw = nullptr;
        NV_TRY_STATUS(check(api().GetTensorMutableData(m_value.get(), &raw)));
        return View<T>{std::span<T>(static_cast<T*>(raw), described.element_count), std::move(described.dims)};
    }

private:
    [[nodiscard]] static Result<Tensor> over_bytes(void* data, std::size_t bytes, std::span<const std::int64_t> dims,
                                                   ONNXTensorElementDataType element);
    [[nodiscard]] static Status expect_element(std::string_view name, ONNXTensorElementDataType actual,
                                               ONNXTensorElementDataType wanted);

    Owned<OrtValue> m_value;
};

} // namespace norvalesk::meetings::parakeet::ort

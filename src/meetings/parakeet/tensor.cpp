/*
 * Wraps caller buffers as ONNX Runtime tensors and reads back what a tensor holds. Tensor::over in
 * the header comes here through over_bytes with the element type already picked. Tensor::view
 * calls shape and then expect_element before it casts the data pointer, so a graph with another
 * element type ends in an error text, built with element_name, and not in misread memory.
 */
#include "meetings/parakeet/tensor.hpp"

#include "support/text.hpp"

namespace norvalesk::meetings::parakeet::ort {

std::string_view element_name(ONNXTensorElementDataType type) {
    switch (type) {
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT: return "float32";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE: return "float64";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16: return "float16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT8: return "int8";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT8: return "uint8";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT16: return "int16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32: return "int32";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64: return "int64";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_BOOL: return "bool";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_STRING: return "string";
    default: return "outro";
    }
}

// An open dimension prints as -1 whichever negative number stands for it, so {2, -7, 640} gives
// "[2, -1, 640]"; no dimensions give "[]".
std::string format_dims(std::span<const std::int64_t> dims) {
    std::string out = "[";
    for (std::size_t i = 0; i < dims.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(dims[i] < 0 ? -1 : dims[i]);
    }
    out += ']';
    return out;
}

// The runtime keeps pointing at data and copies nothing. The size is in bytes, not elements: dims
// {2, 3} of float32 need 24.
Result<Tensor> Tensor::over_bytes(void* data, std::size_t bytes, std::span<const std::int64_t> dims,
                                  ONNXTensorElementDataType element) {
    const OrtMemoryInfo* memory = NV_TRY(cpu_memory());
    OrtValue* value = nullptr;
    NV_TRY_STATUS(
        check(api().CreateTensorWithDataAsOrtValue(memory, data, bytes, dims.data(), dims.size(), element, &value)));
    return Tensor(value);
}

Result<TensorShape> Tensor::shape() const {
    OrtTensorTypeAndShapeInfo* raw = nullptr;
    NV_TRY_STATUS(check(api().GetTensorTypeAndShape(m_value.get(), &raw)));
    // Owned takes the info before the next call that can fail, so the early returns below release
    // it.
    Owned<OrtTensorTypeAndShapeInfo> info(raw);
    TensorShape out;
    NV_TRY_STATUS(check(api().GetTensorElementType(info.get(), &out.element)));
    std::size_t rank = 0;
    NV_TRY_STATUS(check(api().GetDimensionsCount(info.get(), &rank)));
    out.dims.resize(rank);
    NV_TRY_STATUS(check(api().GetDimensions(info.get(), out.dims.data(), rank)));
    // This count becomes the length of the span in view: dims {2, 3} give 6, and a scalar without
    // dimensions gives 1.
    NV_TRY_STATUS(check(api().GetTensorShapeElementCount(info.get(), &out.element_count)));
    return out;
}

Status Tensor::expect_element(std::string_view name, ONNXTensorElementDataType actual,
                              ONNXTensorElementDataType wanted) {
    if (actual == wanted) return {};
    return failure(concat("o tensor '", name, "' tem elementos ", element_name(actual), ", esperado ",
                          element_name(wanted)));
}

} // namespace norvalesk::meetings::parakeet::ort

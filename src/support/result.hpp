#pragma once

#include <expected>
#include <string>

namespace norvalesk {

// "Success or an error text": the result type of every fallible operation.
template<typename T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> failure(std::string text) { return std::unexpected(std::move(text)); }

} // namespace norvalesk

// Unwraps a Result or returns its error from the enclosing function.
#define NV_TRY(expression)                                                   \
    __extension__({                                                          \
        auto _nv_result = (expression);                                      \
        if (!_nv_result) return std::unexpected(std::move(_nv_result.error())); \
        std::move(_nv_result).value();                                       \
    })

// For Status-returning expressions, where there is no value to unwrap.
#define NV_TRY_STATUS(expression)                                            \
    do {                                                                     \
        auto _nv_status = (expression);                                      \
        if (!_nv_status) return std::unexpected(std::move(_nv_status.error())); \
    } while (false)

# ONNX Runtime as scripts/setup unpacks it: include/ and lib/libonnxruntime.so.1.
# NORVALESK_ORT_DIR (cache variable or environment) points elsewhere.
set(norvalesk_ort_default "$ENV{HOME}/.cache/norvalesk/onnxruntime-0.4.9")
if(DEFINED ENV{NORVALESK_ORT_DIR} AND NOT "$ENV{NORVALESK_ORT_DIR}" STREQUAL "")
  set(norvalesk_ort_default "$ENV{NORVALESK_ORT_DIR}")
endif()
set(NORVALESK_ORT_DIR "${norvalesk_ort_default}" CACHE PATH "Folder holding ONNX Runtime's include/ and lib/")

if(NOT EXISTS "${NORVALESK_ORT_DIR}/lib/libonnxruntime.so.1" OR NOT EXISTS "${NORVALESK_ORT_DIR}/include/onnxruntime_c_api.h")
  message(FATAL_ERROR "ONNX Runtime not found in ${NORVALESK_ORT_DIR}: run scripts/setup or set NORVALESK_ORT_DIR")
endif()

add_library(onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(onnxruntime PROPERTIES
  IMPORTED_LOCATION "${NORVALESK_ORT_DIR}/lib/libonnxruntime.so.1"
  IMPORTED_SONAME "libonnxruntime.so.1"
  INTERFACE_INCLUDE_DIRECTORIES "${NORVALESK_ORT_DIR}/include")
# The library is not on the loader's path: binaries find it through their build RPATH.
set(CMAKE_BUILD_RPATH "${NORVALESK_ORT_DIR}/lib" ${CMAKE_BUILD_RPATH})

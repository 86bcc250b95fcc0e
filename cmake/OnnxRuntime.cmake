# ONNX Runtime as scripts/setup unpacks it: include/ and lib/libonnxruntime.so.1.
# NORVALESK_ORT_DIR (cache variable or environment) points elsewhere. The default follows
# NORVALESK_BUILD_CACHE, which scripts/test-env keeps on the caller's cache: the path is stored in
# the build folder and must outlive a run's private HOME.
set(norvalesk_build_cache "$ENV{HOME}/.cache/norvalesk")
if(DEFINED ENV{NORVALESK_BUILD_CACHE} AND NOT "$ENV{NORVALESK_BUILD_CACHE}" STREQUAL "")
  set(norvalesk_build_cache "$ENV{NORVALESK_BUILD_CACHE}")
endif()
set(norvalesk_ort_default "${norvalesk_build_cache}/onnxruntime-0.4.9")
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

# AddressSanitizer + UndefinedBehaviorSanitizer for everything this project compiles and links.
# Undefined behaviour stops the process at its first report, so a test cannot pass over it.
option(NORVALESK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(NORVALESK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # What every sanitized test runs with: the third-party leaks of lsan.supp set aside, and a stack
  # with each undefined-behaviour report.
  set(NORVALESK_SANITIZER_ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1")
endif()

# Gives the tests gtest_discover_tests finds in TARGET the sanitizer environment (nothing when the
# option is off). gtest_discover_tests splits a list given in its PROPERTIES, so the list is set by
# a script that CTest runs right after it has read the suite's tests.
function(norvalesk_sanitizer_environment target)
  if(NOT NORVALESK_SANITIZE)
    return()
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_sanitizer_environment.cmake")
  file(WRITE "${script}"
       "if(DEFINED ${target}_TESTS)\n"
       "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT [==[${NORVALESK_SANITIZER_ENVIRONMENT}]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

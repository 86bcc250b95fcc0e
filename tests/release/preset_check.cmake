# Configures the release preset into a scratch folder (nothing is built): given the release's
# settings it configures and its cache holds them; without its key or its revision it refuses.
#   cmake -DSOURCE=… -DSCRATCH=… -DKEY=… -DREVISION=… -P preset_check.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${SCRATCH})

function(configure_release folder outcome_var)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset release -B ${folder}
    WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  set(${outcome_var} "${status}" PARENT_SCOPE)
  set(${outcome_var}_text "${output}${errors}" PARENT_SCOPE)
endfunction()

set(ENV{NORVALESK_UPDATER_PUBKEY} "${KEY}")
set(ENV{NORVALESK_MODEL_REVISION} "${REVISION}")
configure_release(${SCRATCH}/given configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "the release preset did not configure with its settings given:\n${configured_text}")
endif()
file(STRINGS ${SCRATCH}/given/CMakeCache.txt cache)
foreach(wanted
    "NORVALESK_UPDATER_PUBKEY:STRING=${KEY}"
    "NORVALESK_MODEL_REVISION:STRING=${REVISION}"
    "NORVALESK_MODEL_HUB:STRING=https://huggingface.co"
    "NORVALESK_API_BASE_URL:STRING=https://api.norvalesk.com.br"
    "NORVALESK_DEV_AUTH:BOOL=OFF"
    "NORVALESK_UPDATER_TEST_KEY:BOOL=OFF"
    "NORVALESK_TEST_HOOKS:BOOL=OFF")
  if(NOT wanted IN_LIST cache)
    message(FATAL_ERROR "the release preset's cache lacks ${wanted}")
  endif()
endforeach()
# The program it builds refuses the switch that would hand its windows to a WebDriver client.
file(STRINGS ${SCRATCH}/given/build.ninja refusing REGEX "NORVALESK_REFUSE_AUTOMATION=1")
if(NOT refusing)
  message(FATAL_ERROR "the release preset builds a program that accepts --automation")
endif()

foreach(left_out NORVALESK_UPDATER_PUBKEY NORVALESK_MODEL_REVISION)
  set(ENV{NORVALESK_UPDATER_PUBKEY} "${KEY}")
  set(ENV{NORVALESK_MODEL_REVISION} "${REVISION}")
  unset(ENV{${left_out}})
  configure_release(${SCRATCH}/without-${left_out} refused)
  if(refused EQUAL 0 OR NOT refused_text MATCHES "a release needs ${left_out}")
    message(FATAL_ERROR "the release preset configured without ${left_out}:\n${refused_text}")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
message(STATUS "the release preset configures with the settings it is given, refuses to go without them and "
               "builds a program that refuses --automation")

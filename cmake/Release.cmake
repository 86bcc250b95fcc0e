# A release build (CMakePresets.json, preset "release") must carry what lets its updater and its
# speech model work and must talk to the real service: without them it configures not at all.
option(NORVALESK_RELEASE "Refuse to configure without the release's service address, updater key and model revision" OFF)
# Test builds let the tests shorten the gate's waits through environment variables; a release reads none.
if(NORVALESK_RELEASE)
  option(NORVALESK_TEST_HOOKS "Honour the environment variables that only tests set" OFF)
else()
  option(NORVALESK_TEST_HOOKS "Honour the environment variables that only tests set" ON)
endif()
if(NORVALESK_RELEASE)
  if(NOT NORVALESK_UPDATER_PUBKEY MATCHES "^[A-Za-z0-9+/]+=*$")
    message(FATAL_ERROR "a release needs NORVALESK_UPDATER_PUBKEY: Base64 of the minisign public key "
                        "(the release preset reads the environment variable of that name)")
  endif()
  string(LENGTH "${NORVALESK_MODEL_REVISION}" revision_length)
  if(NOT NORVALESK_MODEL_REVISION MATCHES "^[0-9a-f]+$" OR NOT revision_length EQUAL 40)
    message(FATAL_ERROR "a release needs NORVALESK_MODEL_REVISION: the speech model's commit, 40 hex digits "
                        "(the release preset reads the environment variable of that name)")
  endif()
  if(NOT NORVALESK_API_BASE_URL MATCHES "^https://")
    message(FATAL_ERROR "a release needs NORVALESK_API_BASE_URL: the service's https address")
  endif()
  if(NORVALESK_DEV_AUTH OR NORVALESK_UPDATER_TEST_KEY)
    message(FATAL_ERROR "a release signs in with no development identity and packs no updater test key")
  endif()
  if(NORVALESK_TEST_HOOKS)
    message(FATAL_ERROR "a release honours no test hook: configure it with NORVALESK_TEST_HOOKS off")
  endif()
endif()

# AddressSanitizer + UndefinedBehaviorSanitizer for everything this project compiles and links.
# Undefined behaviour stops the process at its first report, so a test cannot pass over it.
option(NORVALESK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(NORVALESK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

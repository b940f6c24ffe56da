# Warnings every target of ours builds with; portable code must compile cleanly on both targets.
add_library(tavrinel_warnings INTERFACE)
target_compile_options(tavrinel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror=return-type)

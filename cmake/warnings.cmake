# Warnings every target of ours builds with; portable code must compile cleanly on both targets.
# A switch over an enumeration that leaves out one of its values fails to build: the texts of
# the errors and their status mappings are such switches, so a new kind cannot go unmapped.
# An imported target, seen only by this project's own folders: a host that adds the project with
# add_subdirectory gets no target of that name.
add_library(tavrinel_warnings INTERFACE IMPORTED)
target_compile_options(tavrinel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror=return-type -Werror=switch)
# g++ takes each source of a unity batch for a header, and warns of a class defined there that
# holds a member of a type from the anonymous namespace (-Wsubobject-linkage): the warning's
# premise, a class that other files may define again, holds for headers only. The release build,
# which compiles the library's sources one by one (TAVRINEL_UNITY_LIBRARY=OFF), keeps it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_UNITY_BUILD AND TAVRINEL_UNITY_LIBRARY)
  target_compile_options(tavrinel_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()
# The project's own builds (scripts/) stay quiet: any warning in our own sources fails them. Off
# by default, for a host that builds the project with a compiler we have not tried.
option(TAVRINEL_WARNINGS_AS_ERRORS "Fail the build on any warning in the project's own sources" OFF)
if(TAVRINEL_WARNINGS_AS_ERRORS)
  target_compile_options(tavrinel_warnings INTERFACE -Werror)
endif()

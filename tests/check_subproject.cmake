# A host project that adds this project with add_subdirectory: its configure succeeds, its `all`
# builds the host's program, tavrinel_ffi and the static layers tavrinel_ffi is linked from, and
# nothing else (no example, no static copy of the library); no warning-flags target reaches the
# host, and the project brings no install rules. Configure only: nothing is compiled. Arguments:
# SOURCE_DIR (the project), WORK_DIR, CC, CXX.

cmake_minimum_required(VERSION 3.25)
find_program(NINJA ninja REQUIRED)

file(REMOVE_RECURSE ${WORK_DIR})
file(WRITE ${WORK_DIR}/host/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(host LANGUAGES C CXX)
add_subdirectory(\"${SOURCE_DIR}\" tavrinel)
if(TARGET tavrinel_warnings)
  file(WRITE \"\${CMAKE_BINARY_DIR}/seen_warnings_target\" \"\")
endif()
add_executable(host host.c)
target_link_libraries(host PRIVATE tavrinel::tavrinel_ffi)
")
file(WRITE ${WORK_DIR}/host/host.c "#include <tavrinel/tavrinel.h>\nint main(void) { return 0; }\n")

set(build ${WORK_DIR}/build)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/host -B ${build} -G Ninja
    -DCMAKE_MAKE_PROGRAM=${NINJA} -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the host project does not configure:\n${output}")
endif()

# What `all` makes: every program and library it links or archives.
execute_process(COMMAND ${NINJA} -C ${build} -t commands all
  RESULT_VARIABLE result OUTPUT_VARIABLE commands ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ninja -t commands all failed:\n${errors}")
endif()
string(REGEX MATCHALL " -o [^ ]+" links "${commands}")
string(REGEX MATCHALL " ar qc [^ ]+| -E rm -f [^ ]+\\.a " archives "${commands}")
set(made "")
foreach(entry ${links} ${archives})
  string(REGEX REPLACE "^ (-o|ar qc|-E rm -f) " "" file "${entry}")
  string(STRIP "${file}" file)
  if(NOT file MATCHES "\\.o$")
    get_filename_component(name ${file} NAME)
    list(APPEND made ${name})
  endif()
endforeach()
list(REMOVE_DUPLICATES made)

# The archives tavrinel_ffi is linked from.
string(REGEX MATCH "[^\n]* -o [^ ]*libtavrinel_ffi\\.so[^\n]*" ffi_link "${commands}")
string(REGEX MATCHALL "[^ ]+\\.a" ffi_inputs "${ffi_link}")
set(allowed host libtavrinel_ffi.so)
foreach(input ${ffi_inputs})
  get_filename_component(name ${input} NAME)
  list(APPEND allowed ${name})
endforeach()

set(failures "")
foreach(wanted host libtavrinel_ffi.so)
  if(NOT wanted IN_LIST made)
    string(APPEND failures "`all` does not make ${wanted}\n")
  endif()
endforeach()
foreach(name ${made})
  if(NOT name IN_LIST allowed)
    string(APPEND failures "`all` makes ${name}, which the host does not need\n")
  endif()
endforeach()

if(EXISTS ${build}/seen_warnings_target)
  string(APPEND failures "the host sees the target tavrinel_warnings\n")
endif()
file(GLOB_RECURSE install_scripts ${build}/tavrinel/cmake_install.cmake)
foreach(script ${install_scripts})
  file(STRINGS ${script} installs REGEX "file\\(INSTALL")
  if(installs)
    string(APPEND failures "${script} installs files:\n${installs}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()

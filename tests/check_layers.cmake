# Compiles one file against the container layer's include roots, which must build, and one that
# includes a higher layer, which must not. Arguments: CXX, LAYERS_DIR, SOURCE_DIR.
set(flags -std=c++20 -fsyntax-only)
foreach(layer core platform codec container)
  list(APPEND flags -I${LAYERS_DIR}/${layer})
endforeach()
execute_process(COMMAND ${CXX} ${flags} ${SOURCE_DIR}/container_includes_codec.cpp
  RESULT_VARIABLE allowed ERROR_VARIABLE allowed_errors)
if(NOT allowed EQUAL 0)
  message(FATAL_ERROR "an include of a lower layer failed to build:\n${allowed_errors}")
endif()
execute_process(COMMAND ${CXX} ${flags} ${SOURCE_DIR}/container_includes_device.cpp
  RESULT_VARIABLE upward ERROR_VARIABLE upward_errors)
if(upward EQUAL 0 OR NOT upward_errors MATCHES "device/capture_error.hpp")
  message(FATAL_ERROR "an include of a higher layer built, or failed for another reason:\n${upward_errors}")
endif()

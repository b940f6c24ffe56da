# For a layer: compiles one file against its include roots and those of the layers below it, which
# must build, and one that includes a higher layer, which must not. Arguments: CXX, LAYERS_DIR,
# SOURCE_DIR.

# check_layer(ALLOWED UPWARD HEADER ROOT...): HEADER is the higher layer's header UPWARD includes.
function(check_layer allowed upward header)
  set(flags -std=c++20 -fsyntax-only)
  foreach(layer ${ARGN})
    list(APPEND flags -I${LAYERS_DIR}/${layer})
  endforeach()
  execute_process(COMMAND ${CXX} ${flags} ${SOURCE_DIR}/${allowed}
    RESULT_VARIABLE allowed_result ERROR_VARIABLE allowed_errors)
  if(NOT allowed_result EQUAL 0)
    message(FATAL_ERROR "${allowed}: an include of a lower layer failed to build:\n${allowed_errors}")
  endif()
  execute_process(COMMAND ${CXX} ${flags} ${SOURCE_DIR}/${upward}
    RESULT_VARIABLE upward_result ERROR_VARIABLE upward_errors)
  if(upward_result EQUAL 0 OR NOT upward_errors MATCHES "${header}")
    message(FATAL_ERROR "${upward}: an include of a higher layer built, or failed for another reason:\n${upward_errors}")
  endif()
endfunction()

check_layer(container_includes_codec.cpp container_includes_device.cpp "device/capture_error.hpp"
  core platform codec container)
# The Windows media support (platform/mf, platform/d3d) sits in the platform layer, below the
# devices, decoders and encoders that share it.
check_layer(platform_includes_core.cpp platform_includes_decoder.cpp "decoder/decode_error.hpp"
  core platform)

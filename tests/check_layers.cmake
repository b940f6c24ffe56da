# The layer check: for every layer in the build's list (src/CMakeLists.txt writes it), a header of
# the layer itself and of each layer below it builds against the include roots of those layers,
# and a header of any other layer fails to build, not being found. Arguments: CXX, LAYERS_DIR
# (the build's layer_includes, holding layers.cmake), SOURCE_DIR (src), INCLUDE_DIR (the public
# headers), WORK_DIR.

cmake_minimum_required(VERSION 3.25)
include(${LAYERS_DIR}/layers.cmake)

# The layer and every layer below it, through the layers each links.
function(layers_under layer out)
  set(found ${layer})
  foreach(below ${TAVRINEL_LAYER_${layer}_BELOW})
    layers_under(${below} more)
    list(APPEND found ${more})
  endforeach()
  list(REMOVE_DUPLICATES found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# One header of the layer, the same on every run: the first of its top folder by name.
function(header_of layer out)
  file(GLOB headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.hpp)
  list(SORT headers)
  list(GET headers 0 first)
  set(${out} ${first} PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${WORK_DIR})
set(failures "")
foreach(layer ${TAVRINEL_LAYERS})
  layers_under(${layer} allowed)
  set(flags -std=c++20 -fsyntax-only -I${INCLUDE_DIR})
  set(allowed_source "")
  foreach(lower ${allowed})
    list(APPEND flags -I${LAYERS_DIR}/${lower})
    header_of(${lower} header)
    string(APPEND allowed_source "#include \"${header}\"\n")
  endforeach()

  set(source ${WORK_DIR}/${layer}_includes_below.cpp)
  file(WRITE ${source} "${allowed_source}")
  execute_process(COMMAND ${CXX} ${flags} ${source} RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    string(APPEND failures "${layer}: an include of itself or a layer below failed to build:\n${errors}\n")
  endif()

  foreach(other ${TAVRINEL_LAYERS})
    if(other IN_LIST allowed)
      continue()
    endif()
    header_of(${other} header)
    set(source ${WORK_DIR}/${layer}_includes_${other}.cpp)
    file(WRITE ${source} "#include \"${header}\"\n")
    execute_process(COMMAND ${CXX} ${flags} ${source} RESULT_VARIABLE result ERROR_VARIABLE errors)
    if(result EQUAL 0 OR NOT errors MATCHES "'${header}' file not found|${header}: No such file")
      string(APPEND failures "${layer}: an include of ${other} (${header}) built, or failed for another reason:\n${errors}\n")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH TAVRINEL_LAYERS count)
message(STATUS "${count} layers checked")

# A copy of a test program, run from a folder outside the checkout and outside the build, still
# finds the committed fixtures (its CommittedFixtures tests). Arguments: PROGRAM.

cmake_minimum_required(VERSION 3.25)
set(temp $ENV{TMPDIR})
if(NOT temp)
  set(temp /tmp)
endif()
string(RANDOM LENGTH 12 tag)
set(dir ${temp}/tavrinel-fixtures-${tag})
file(MAKE_DIRECTORY ${dir})
file(COPY ${PROGRAM} DESTINATION ${dir})
get_filename_component(name ${PROGRAM} NAME)
execute_process(COMMAND ${dir}/${name} --gtest_filter=CommittedFixtures.* WORKING_DIRECTORY ${dir}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE ${dir})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${name}, run from ${dir}, failed:\n${output}")
endif()

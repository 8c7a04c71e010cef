# The layering check's own test: writes the includes of CASES into a tree under WORK and
# runs cmake/check_layering.cmake on it, which must refuse exactly those marked "refused".
#
#   cmake -DCASES=<file> -DWORK=<dir> -P check_layering_test.cmake
cmake_minimum_required(VERSION 3.20)

if(NOT CASES OR NOT WORK)
  message(FATAL_ERROR "check_layering_test: CASES and WORK must be set")
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(STRINGS "${CASES}" lines)
set(expected "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*(#.*)?$")
    continue()
  endif()
  if(NOT line MATCHES
     "^([^ \t]+)[ \t]+([<\"][^ \t]+[>\"])[ \t]+(allowed|refused)([ \t]+indented)?[ \t]*$")
    message(FATAL_ERROR "check_layering_test: a case it cannot read: ${line}")
  endif()
  set(path "${CMAKE_MATCH_1}")
  set(include "${CMAKE_MATCH_2}")
  set(verdict "${CMAKE_MATCH_3}")
  set(directive "#include")
  if(CMAKE_MATCH_4)
    set(directive "#  include")
  endif()
  file(APPEND "${WORK}/${path}" "${directive} ${include}\n")
  if(verdict STREQUAL "refused")
    list(APPEND expected "${path}: ${include}")
  endif()
endforeach()
list(JOIN expected "\n" expected_text)
file(WRITE "${WORK}/expected.txt" "${expected_text}\n")

execute_process(
  COMMAND "${CMAKE_COMMAND}" -DROOT=${WORK} -DEXPECTED=${WORK}/expected.txt
          -P "${CMAKE_CURRENT_LIST_DIR}/check_layering.cmake"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check_layering_test: the check did not judge the planted includes as "
                      "${CASES} says")
endif()

# The layering, checked on every include of the production sources under ROOT:
#
#   bridge    -> streams, format, platform, and the engines only through their factory
#                (engines/engine_choice.h, engines/component_list.h)
#   engines   -> streams, format, platform
#   streams   -> platform
#   format    -> platform
#   platform  -> platform; a backend (platform/posix, platform/win32) is included only by itself
#   simulator -> platform (not its backends)
#
# and no OS header (<unistd.h>, <windows.h>, <sys/...>, any other <name.h> but <jni.h>) outside
# platform/posix, platform/win32 and the simulator's OS seam (simulator/os_seam_*.cpp); <jni.h>
# only in bridge/. Tests and test support (tests/, bench/, testing/ and testlibs/ folders, files
# whose names say test or bench) may include what they test; production code never includes a
# header of a testing/ or testlibs/ folder.
#
#   cmake -DROOT=<tree> -P check_layering.cmake                  fails on any such include
#   cmake -DROOT=<tree> -DEXPECTED=<file> -P check_layering.cmake
#       passes only when the includes refused are exactly the lines of <file>
#       ("<file>: <include>", in any order): the check's own test.
cmake_minimum_required(VERSION 3.20)

if(NOT ROOT)
  message(FATAL_ERROR "check_layering: ROOT is not set")
endif()

set(areas bridge engines streams format platform simulator)

function(is_test_code path out)
  if(path MATCHES "(^|/)(testing|testlibs)/" OR path MATCHES "(^|/)[^/]*(test|bench)[^/]*$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The layer a path belongs to: its top folder, or platform/posix, platform/win32.
function(layer_of path out)
  if(path MATCHES "^platform/(posix|win32)/")
    set(${out} "platform/${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(path MATCHES "^([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Why `header` (as written between the quotes) may not be included from layer `from`; empty
# when it may.
function(project_include_fault from header out)
  layer_of("${header}" to)
  set(fault "")
  if(to STREQUAL "")
    set(fault "not a path from the root")
  elseif(header MATCHES "(^|/)(testing|testlibs)/")
    set(fault "production code does not include test helpers")
  elseif(to STREQUAL from)
  elseif(to MATCHES "^platform/")
    set(fault "${to} is included only by itself")
  elseif(to STREQUAL "platform")
  elseif(from STREQUAL "bridge" AND to MATCHES "^(streams|format)$")
  elseif(from STREQUAL "bridge"
         AND header MATCHES "^engines/(engine_choice|component_list)\\.h$")
  elseif(from STREQUAL "bridge" AND to STREQUAL "engines")
    set(fault "the bridge sees the engines only through engines/engine_choice.h")
  elseif(from STREQUAL "engines" AND to MATCHES "^(streams|format)$")
  else()
    set(fault "${from} does not include ${to}")
  endif()
  set(${out} "${fault}" PARENT_SCOPE)
endfunction()

function(system_include_fault from path header out)
  set(fault "")
  if(header STREQUAL "jni.h")
    if(NOT from STREQUAL "bridge")
      set(fault "JNI exists only in the bridge")
    endif()
  elseif(header MATCHES "\\.h$")
    if(NOT from MATCHES "^platform/(posix|win32)$"
       AND NOT path MATCHES "^simulator/os_seam_[^/]*\\.cpp$")
      set(fault "an OS header outside platform/posix, platform/win32 and the simulator's OS seam")
    endif()
  endif()
  set(${out} "${fault}" PARENT_SCOPE)
endfunction()

set(refused "")
set(report "")
foreach(area IN LISTS areas)
  file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${area}/*.h" "${ROOT}/${area}/*.cpp"
       "${ROOT}/${area}/*.c")
  list(SORT sources)
  foreach(path IN LISTS sources)
    is_test_code("${path}" test_code)
    if(test_code)
      continue()
    endif()
    layer_of("${path}" from)
    file(STRINGS "${ROOT}/${path}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      set(fault "")
      if(line MATCHES "include[ \t]*\"([^\"]+)\"")
        set(header "${CMAKE_MATCH_1}")
        project_include_fault("${from}" "${header}" fault)
        set(written "\"${header}\"")
      elseif(line MATCHES "include[ \t]*<([^>]+)>")
        set(header "${CMAKE_MATCH_1}")
        system_include_fault("${from}" "${path}" "${header}" fault)
        set(written "<${header}>")
      endif()
      if(NOT fault STREQUAL "")
        list(APPEND refused "${path}: ${written}")
        string(APPEND report "layering: ${path}: ${written}: ${fault}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(DEFINED EXPECTED)
  file(STRINGS "${EXPECTED}" expected)
  list(SORT expected)
  list(SORT refused)
  if(NOT refused STREQUAL expected OR refused STREQUAL "")
    string(REPLACE ";" "\n  " got "${refused}")
    string(REPLACE ";" "\n  " want "${expected}")
    message(FATAL_ERROR "check_layering: refused\n  ${got}\nexpected\n  ${want}\n")
  endif()
  message(STATUS "check_layering: the planted includes, and only they, are refused")
elseif(NOT report STREQUAL "")
  message(NOTICE "${report}")
  message(FATAL_ERROR "check_layering: includes against the layering (its rules: the head of "
                      "cmake/check_layering.cmake)")
else()
  message(STATUS "check_layering: every include follows the layering")
endif()

# The 32-bit Linux build (cmake/toolchain-linux-i386.cmake): GoogleTest from Debian's sources
# (its libgtest is built for the host's 64 bits only), and a JDK that is 32-bit too.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  message(FATAL_ERROR "TarvexI386.cmake is for the 32-bit build")
endif()

set(TARVEX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian's googletest)")
if(NOT EXISTS ${TARVEX_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${TARVEX_GOOGLETEST_SOURCE}: install googletest")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TARVEX_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(target gtest gtest_main gmock gmock_main)
  set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS -w)  # not our code
endforeach()

# Google Benchmark comes for the host's 64 bits only.
set(TARVEX_BENCH OFF CACHE BOOL "" FORCE)

# A 64-bit JVM cannot load a 32-bit libTarvex.so: the JDK must be an i386 one.
if(NOT JAVA_HOME AND DEFINED ENV{JAVA_HOME})
  set(JAVA_HOME "$ENV{JAVA_HOME}")
endif()
if(TARVEX_JAVA)
  if(NOT EXISTS "${JAVA_HOME}/lib/server/libjvm.so" AND NOT EXISTS "${JAVA_HOME}/lib/client/libjvm.so")
    message(FATAL_ERROR "the 32-bit build needs JAVA_HOME to name an i386 JDK (scripts/unpack-i386-jdk.sh)")
  endif()
  file(GLOB jvm "${JAVA_HOME}/lib/*/libjvm.so")
  list(GET jvm 0 jvm)
  file(READ "${jvm}" elf_class LIMIT 1 OFFSET 4 HEX)
  if(NOT elf_class STREQUAL "01")
    message(FATAL_ERROR "${JAVA_HOME} is not a 32-bit JDK")
  endif()
  set(JAVA_HOME "${JAVA_HOME}" CACHE PATH "The i386 JDK to build and test with")
endif()

# The 32-bit Windows build (cmake/toolchain-mingw-i686.cmake): GoogleTest from Debian's
# sources, the JDK's jni.h with our Windows jni_md.h, the export rules of Tarvex.dll, and
# Wine to run what is built here (its own 32-bit prefix in the build tree).
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  message(FATAL_ERROR "the Windows build is for 32-bit Windows (use cmake/toolchain-mingw-i686.cmake)")
endif()

set(TARVEX_WIN32_DIR ${CMAKE_CURRENT_LIST_DIR}/win32)
enable_language(RC)  # message-table resources
find_program(TARVEX_WINDMC_PROGRAM NAMES ${TARVEX_WINDMC} REQUIRED)

# ---- Wine: the emulator for test discovery, the tests and build-time tools.
find_program(TARVEX_WINE wine)
find_program(TARVEX_WINEBOOT wineboot)
find_program(TARVEX_WINESERVER NAMES wineserver PATHS /usr/lib/wine /usr/lib/i386-linux-gnu/wine)
find_program(TARVEX_WINEPATH winepath)
if(NOT TARVEX_WINE OR NOT TARVEX_WINEBOOT OR NOT TARVEX_WINESERVER OR NOT TARVEX_WINEPATH)
  message(FATAL_ERROR "the Windows build runs its tests and tools under Wine: install wine and wine32:i386")
endif()
set(TARVEX_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
set(TARVEX_WINEPREFIX_STAMP ${PROJECT_BINARY_DIR}/wineprefix.stamp)
set(TARVEX_WINE_RUN ${PROJECT_BINARY_DIR}/wine-run)
configure_file(${TARVEX_WIN32_DIR}/wine-run.sh.in ${TARVEX_WINE_RUN}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  @ONLY)
configure_file(${TARVEX_WIN32_DIR}/make-wineprefix.sh.in ${PROJECT_BINARY_DIR}/make-wineprefix
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TARVEX_WINE_RUN})

# Registry files imported into the prefix (`wine reg import`); each folder adds its own with
# tarvex_add_registry_fixture before the prefix is made.
set_property(GLOBAL PROPERTY TARVEX_REGISTRY_FIXTURES "")
function(tarvex_add_registry_fixture file)
  get_filename_component(file "${file}" ABSOLUTE)
  set_property(GLOBAL APPEND PROPERTY TARVEX_REGISTRY_FIXTURES "${file}")
endfunction()
# Called once every folder is in: the prefix target that every program run here waits for.
function(tarvex_make_wineprefix_target)
  # The Exchange setup values name the directory whose bin\ holds the stand-in DLLs, once
  # without and once with its trailing backslash, so the programs find them as on a server.
  tarvex_windows_path(exchange_dir "${TARVEX_EXCHANGE_DIR}")
  string(REPLACE "\\" "\\\\" exchange_reg "${exchange_dir}")
  set(setup_reg ${PROJECT_BINARY_DIR}/exchange_setup.reg)
  file(CONFIGURE OUTPUT ${setup_reg} CONTENT
    "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Exchange\\Setup]\n\"ExchangeServerAdmin\"=\"${exchange_reg}\"\n\"AdminDest\"=\"${exchange_reg}\\\\\"\n")
  tarvex_add_registry_fixture(${setup_reg})
  get_property(fixtures GLOBAL PROPERTY TARVEX_REGISTRY_FIXTURES)
  add_custom_command(OUTPUT ${TARVEX_WINEPREFIX_STAMP}
    COMMAND ${PROJECT_BINARY_DIR}/make-wineprefix ${fixtures}
    DEPENDS ${fixtures} ${TARVEX_WIN32_DIR}/make-wineprefix.sh.in
    COMMENT "Making the 32-bit Wine prefix"
    VERBATIM)
  add_custom_target(tarvex_wineprefix DEPENDS ${TARVEX_WINEPREFIX_STAMP})
  get_property(runners GLOBAL PROPERTY TARVEX_WINE_RUNNERS)
  foreach(target IN LISTS runners)
    add_dependencies(${target} tarvex_wineprefix)
  endforeach()
endfunction()
# A target whose build runs a program under Wine.
function(tarvex_needs_wineprefix target)
  set_property(GLOBAL APPEND PROPERTY TARVEX_WINE_RUNNERS ${target})
endfunction()

# A Linux path as the Windows programs see it (Wine's Z: drive is /).
function(tarvex_windows_path out path)
  string(REPLACE "/" "\\" windows "${path}")
  set(${out} "Z:${windows}" PARENT_SCOPE)
endfunction()

# ---- GoogleTest, built for i686 from Debian's sources.
set(TARVEX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian's googletest)")
if(NOT EXISTS ${TARVEX_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${TARVEX_GOOGLETEST_SOURCE}: install googletest")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${TARVEX_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(target gtest gtest_main gmock gmock_main)
  # Not our code: its own warnings are not ours to fail on.
  set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS -w)
endforeach()

# ---- JNI: the JDK's jni.h, our jni_md.h before it.
if(NOT JAVA_HOME AND DEFINED ENV{JAVA_HOME})
  set(JAVA_HOME "$ENV{JAVA_HOME}")
endif()
if(NOT JAVA_HOME)
  find_program(TARVEX_JAVAC javac NO_CMAKE_FIND_ROOT_PATH)
  if(TARVEX_JAVAC)
    file(REAL_PATH "${TARVEX_JAVAC}" javac_real)
    get_filename_component(jdk_bin "${javac_real}" DIRECTORY)
    get_filename_component(JAVA_HOME "${jdk_bin}" DIRECTORY)
  endif()
endif()
if(NOT EXISTS "${JAVA_HOME}/include/jni.h")
  message(FATAL_ERROR "no jni.h: install a JDK (openjdk-17-jdk-headless) or set JAVA_HOME")
endif()
set(JAVA_HOME "${JAVA_HOME}" CACHE PATH "The JDK whose jni.h the Windows build uses")
add_library(tarvex_jni_headers INTERFACE)
target_include_directories(tarvex_jni_headers SYSTEM INTERFACE ${TARVEX_WIN32_DIR} ${JAVA_HOME}/include)

# ---- nlohmann/json: header-only; its directory alone, never the host's /usr/include.
set(TARVEX_NLOHMANN_INCLUDE ${PROJECT_BINARY_DIR}/nlohmann-include)
if(NOT EXISTS ${TARVEX_NLOHMANN_INCLUDE}/nlohmann/json.hpp)
  if(NOT EXISTS /usr/include/nlohmann/json.hpp)
    message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev")
  endif()
  file(MAKE_DIRECTORY ${TARVEX_NLOHMANN_INCLUDE})
  file(CREATE_LINK /usr/include/nlohmann ${TARVEX_NLOHMANN_INCLUDE}/nlohmann SYMBOLIC)
endif()
set(nlohmann_json_DIR ${TARVEX_WIN32_DIR}/nlohmann_json CACHE PATH "" FORCE)

# ---- Tarvex.dll: its JNI entry points under the names a 32-bit JVM looks up (undecorated
# through --kill-at), nothing else of the core, its runtime linked in.
function(tarvex_jni_exports_only target)
  set_target_properties(${target} PROPERTIES PREFIX "")  # Tarvex.dll, as System.loadLibrary("Tarvex") looks for it
  target_link_options(${target} PRIVATE "LINKER:--kill-at" "LINKER:--no-undefined")
  if(TARVEX_DLL_MAIN_SOURCE)
    target_sources(${target} PRIVATE ${TARVEX_DLL_MAIN_SOURCE})
  endif()
endfunction()

# A CTest test that fails when the DLL exports anything but JNI entry points, lacks one of
# the names after REQUIRE, or imports anything but system DLLs.
set(TARVEX_CHECK_DLL_SCRIPT ${TARVEX_WIN32_DIR}/check_dll.cmake)
function(tarvex_add_export_check name target)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "REQUIRE")
  list(JOIN arg_REQUIRE "," required)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${TARVEX_OBJDUMP} -DLIBRARY=$<TARGET_FILE:${target}>
      "-DREQUIRE=${required}" -P ${TARVEX_CHECK_DLL_SCRIPT})
endfunction()

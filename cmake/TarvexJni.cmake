# A JNI library exports its JNI entry points and nothing else. Hidden visibility alone is not
# enough: libstdc++ marks namespace std visible, so template instantiations the core uses
# would still be exported. The version script hides them. (No --exclude-libs: it would also
# hide JNI entry points that come from a static library.)
set(TARVEX_JNI_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/jni_exports.map)
set(TARVEX_CHECK_EXPORTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check_exports.cmake)

function(tarvex_jni_exports_only target)
  target_link_options(${target} PRIVATE
    "LINKER:--version-script=${TARVEX_JNI_EXPORTS_MAP}"
    "LINKER:--no-undefined")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TARVEX_JNI_EXPORTS_MAP})
endfunction()

# A CTest test that fails when the library's dynamic symbol table holds anything but JNI
# entry points, or lacks one of the names after REQUIRE.
function(tarvex_add_export_check name target)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "REQUIRE")
  list(JOIN arg_REQUIRE "," required)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${target}>
      "-DREQUIRE=${required}" -P ${TARVEX_CHECK_EXPORTS_SCRIPT})
endfunction()

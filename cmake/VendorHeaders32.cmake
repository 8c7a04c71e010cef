# The vendor records must have their 32-bit Windows sizes; the headers assert them, so each
# header is compiled on its own for a 32-bit target (g++-multilib).
set(TARVEX_VENDOR_HEADERS platform/vendor_common.h platform/ese_api.h platform/edb_api.h)

foreach(header IN LISTS TARVEX_VENDOR_HEADERS)
  get_filename_component(stem "${header}" NAME_WE)
  set(unit "${PROJECT_BINARY_DIR}/vendor_headers_32/${stem}.cpp")
  file(CONFIGURE OUTPUT "${unit}" CONTENT
    "#include \"${header}\"\n#if !defined(__i386__)\n#error \"not a 32-bit x86 compile: the size checks did not run\"\n#endif\n")
  add_test(NAME platform.VendorHeaderCompilesFor32Bit.${stem}
    COMMAND ${CMAKE_CXX_COMPILER} -m32 -std=c++20 -fsyntax-only -Wall -Wextra ${TARVEX_WERROR_FLAG}
      -I${PROJECT_SOURCE_DIR} "${unit}")
endforeach()

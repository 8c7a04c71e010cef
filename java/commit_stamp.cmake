# Writes the commit the jar is built from into OUTPUT, for `tarvex --version`; "unknown"
# outside a git checkout.
execute_process(COMMAND git -C ${SOURCE_DIR} describe --always --dirty --abbrev=12
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR commit STREQUAL "")
  set(commit unknown)
endif()
file(WRITE ${OUTPUT} "${commit}\n")

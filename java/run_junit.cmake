# Runs one JUnit 5 test class in a JVM of its own, in a fresh working directory (the library
# writes Tarvex.log into the current directory).
foreach(var JAVA LAUNCHER CLASS_PATH TEST_CLASS LIBRARY WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_junit.cmake needs -D${var}=...")
  endif()
endforeach()

set(cwd ${WORK_DIR}/cwd)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${cwd})
# A network of simulated servers of this run's own, empty at the start.
set(ENV{TARVEX_NETWORK_ROOT} ${WORK_DIR}/network)
file(MAKE_DIRECTORY ${WORK_DIR}/network)
get_filename_component(library_dir ${LIBRARY} DIRECTORY)

execute_process(
  COMMAND ${JAVA} -Xcheck:jni
    -Djava.library.path=${library_dir}
    -Dtarvex.library=${LIBRARY}
    -jar ${LAUNCHER}
    --disable-banner --disable-ansi-colors --details=tree
    --fail-if-no-tests
    --reports-dir=${WORK_DIR}/reports
    --class-path=${CLASS_PATH}
    --select-class=${TEST_CLASS}
  WORKING_DIRECTORY ${cwd}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TEST_CLASS} failed (${rc}); its working directory: ${cwd}")
endif()

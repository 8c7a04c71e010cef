# One JDK for jni.h, javac and the test JVM: the one whose javac is on PATH, unless JAVA_HOME
# names another. (FindJNI does not find Debian's JDK 17 on its own, and a second JDK on the
# machine must not be mixed in.)
if(NOT JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME})
  find_program(TARVEX_JAVAC javac)
  if(TARVEX_JAVAC)
    file(REAL_PATH "${TARVEX_JAVAC}" javac_real)
    get_filename_component(jdk_bin "${javac_real}" DIRECTORY)
    get_filename_component(jdk_home "${jdk_bin}" DIRECTORY)
    set(JAVA_HOME "${jdk_home}" CACHE PATH "The JDK to build and test with")
  endif()
endif()

find_package(JNI REQUIRED COMPONENTS JVM)
# Only the headers: the JVM that loads libTarvex provides the JNI functions.
if(NOT TARGET tarvex_jni_headers)
  add_library(tarvex_jni_headers INTERFACE)
  target_include_directories(tarvex_jni_headers SYSTEM INTERFACE ${JAVA_INCLUDE_PATH} ${JAVA_INCLUDE_PATH2})
endif()
# Its home, for what runs the `tarvex` launcher (which takes JAVA_HOME, else `java` on PATH).
get_filename_component(jdk_home "${JAVA_INCLUDE_PATH}" DIRECTORY)
set(TARVEX_JDK_HOME "${jdk_home}" CACHE INTERNAL "")

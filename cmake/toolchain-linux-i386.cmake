# 32-bit x86 Linux on an x86-64 Debian (g++-multilib): libTarvex.so, the simulator and the
# tests for a 32-bit JVM, which meets the same handle sizes and record layouts as the
# product's 32-bit Windows JVM.
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-linux-i386.cmake \
#     -DJAVA_HOME=<an i386 JDK, e.g. from scripts/unpack-i386-jdk.sh>
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(FIND_LIBRARY_USE_LIB32_PATHS ON)
set(FIND_LIBRARY_USE_LIB64_PATHS OFF)

# Cross-compiles for 64-bit Windows with clang and lld on Linux, against the
# same MinGW-w64 headers, C++ library and runtime as the GCC build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET   ${MINGW_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${MINGW_PREFIX})
set(CMAKE_RC_COMPILER  ${MINGW_PREFIX}-windres)

# The Windows headers and import libraries. As the sysroot, this also keeps
# the host's /usr/include out of the search path, which clang's MinGW driver
# would add with /usr as its base.
set(CMAKE_SYSROOT /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# GCC's C++ library, libgcc and crtbegin/crtend come from the -posix
# compiler's folder. clang does not find it by itself: it does not read a
# version like "12-posix" in the folder's name.
execute_process(COMMAND ${MINGW_PREFIX}-g++-posix -print-libgcc-file-name
                OUTPUT_VARIABLE ORSANTO_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE ORSANTO_GCC_STATUS)
if(NOT ORSANTO_GCC_STATUS EQUAL 0 OR NOT EXISTS "${ORSANTO_LIBGCC}")
  message(FATAL_ERROR "${MINGW_PREFIX}-g++-posix not found: install g++-mingw-w64-x86-64")
endif()
get_filename_component(ORSANTO_GCC_DIR "${ORSANTO_LIBGCC}" DIRECTORY)
set(CMAKE_CXX_FLAGS_INIT
  "-stdlib++-isystem ${ORSANTO_GCC_DIR}/include/c++ -stdlib++-isystem ${ORSANTO_GCC_DIR}/include/c++/${MINGW_PREFIX} -stdlib++-isystem ${ORSANTO_GCC_DIR}/include/c++/backward")

# lld links; -B finds crtbegin.o and crtend.o, -L the libraries. -pthread:
# the -posix C++ library is built on winpthreads, which GCC links always.
# Static runtime, as in the GCC build.
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-fuse-ld=lld -B${ORSANTO_GCC_DIR} -L${ORSANTO_GCC_DIR} -pthread -static")

find_program(WINE_EXECUTABLE NAMES wine wine64)
if(WINE_EXECUTABLE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_EXECUTABLE})
endif()

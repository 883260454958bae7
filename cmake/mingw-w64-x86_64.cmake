# Cross build of Velko as a native 64-bit Windows console program with
# Debian's mingw-w64 (the posix threads variant, whose libstdc++ has
# std::thread and std::mutex), linked statically so that velko.exe needs only
# the system's own DLLs. The tests run under Wine:
#   cmake -S . -B build-win -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELKO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELKO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELKO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VELKO_MINGW_PREFIX}-windres)

# Only the cross tree is searched for libraries and headers; programs run
# at build time come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VELKO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread go into the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest and test discovery run the programs through Wine (building needs none),
# by way of a script that starts a program again when Wine itself failed to
# start it.
find_program(VELKO_WINE NAMES wine wine64)
if(VELKO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR bash "${CMAKE_CURRENT_LIST_DIR}/wine_retry.sh" ${VELKO_WINE})
endif()

# Release builds at -O2, without -Wrestrict: GCC 12 warns falsely inside
# std::string once it inlines (GCC bug 105329), which -Werror turns into
# errors.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG -Wno-restrict" CACHE STRING "Flags of Release builds")

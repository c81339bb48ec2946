# Cross-compiling for 64-bit Windows with Debian's mingw-w64 toolchain
# (g++-mingw-w64-x86-64). Libraries and headers are looked for only under the
# toolchain's own root and CMAKE_PREFIX_PATH (where the Windows SDL2 is),
# never among the build machine's Linux ones.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CORVALA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CORVALA_MINGW}-gcc)
set(CMAKE_CXX_COMPILER ${CORVALA_MINGW}-g++)
set(CMAKE_RC_COMPILER ${CORVALA_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${CORVALA_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ and GCC runtimes go into the program itself, so that corvala.exe
# needs no DLL beyond SDL2.dll and Windows' own. Debian's default mingw-w64
# thread model (win32) needs no winpthread DLL either.
# No link time in the PE header either, so that a build of the same sources
# gives the same bytes (SDL2.dll too: scripts/windows.sh builds it with this
# file).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")

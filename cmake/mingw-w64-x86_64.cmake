# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix: the
# POSIX thread model, which std::thread and std::mutex need). Every program is linked statically
# (libgcc, libstdc++, winpthread), so a .exe runs alone on a Windows machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESSARON_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSARON_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSARON_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSARON_MINGW_TRIPLE}-windres)

# Libraries and headers come from the MinGW sysroot alone: glibc's headers in /usr/include would
# break the compiler. The header-only libraries are handed in one folder each (cmake/windows.cmake).
set(CMAKE_FIND_ROOT_PATH /usr/${TESSARON_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

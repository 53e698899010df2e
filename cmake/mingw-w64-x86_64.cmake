# Cross-compiling the core for 64-bit Windows with Debian's MinGW-w64
# (g++-mingw-w64-x86-64-posix: the posix thread model, which std::thread and
# std::mutex need). Programs are linked statically, so they run without the
# compiler's DLLs; tests run under Wine (wine64) when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KEBANK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KEBANK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KEBANK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KEBANK_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KEBANK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(KEBANK_WINE NAMES wine64 wine)
if(KEBANK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KEBANK_WINE})
endif()

# Cross-building for 64-bit Windows with Debian's mingw-w64 (the POSIX thread
# model: std::thread and std::mutex need it). Programs are linked statically,
# so talmir-cli.exe runs without the compiler's DLLs beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALMIR_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TALMIR_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALMIR_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TALMIR_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TALMIR_MINGW})
# Qt for Windows is built apart (tools/qt-windows.sh), in a folder of its own.
if(DEFINED ENV{TALMIR_QT_WINDOWS})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{TALMIR_QT_WINDOWS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Cross build for 64-bit Windows with Debian's mingw-w64, the posix threading
# variant (the win32 one has no std::mutex or std::thread).
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# HEADVIEW_WINDOWS_PREFIX (a cache entry or an environment variable) names the
# prefix that scripts/windows-deps.sh builds the libraries into.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-ranlib CACHE FILEPATH "")

# The C and C++ runtimes and winpthread linked in, so a program is one .exe
# that runs without the compiler's DLLs beside it. In the *_INIT flags, which
# seed the cache: a CMAKE_EXE_LINKER_FLAGS given on the command line replaces
# them, and the programs would then need DLLs that are not there.
# M_PI and its kin, which strict C++17 hides in this C library.
set(CMAKE_C_FLAGS_INIT "-D_USE_MATH_DEFINES")
set(CMAKE_CXX_FLAGS_INIT "-D_USE_MATH_DEFINES")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

if(NOT HEADVIEW_WINDOWS_PREFIX AND DEFINED ENV{HEADVIEW_WINDOWS_PREFIX})
  set(HEADVIEW_WINDOWS_PREFIX $ENV{HEADVIEW_WINDOWS_PREFIX})
endif()
set(HEADVIEW_WINDOWS_PREFIX "${HEADVIEW_WINDOWS_PREFIX}" CACHE PATH "Libraries built for Windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HEADVIEW_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
if(HEADVIEW_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${HEADVIEW_WINDOWS_PREFIX})
  # The importer library's CMake package names minizip without its folder.
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -L${HEADVIEW_WINDOWS_PREFIX}/lib")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks in the prefix only.
if(HEADVIEW_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${HEADVIEW_WINDOWS_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# ctest and custom commands run the cross-built programs under Wine: its
# 64-bit loader itself where it is found, as the wine wrapper asks for the
# 32-bit one on every start.
find_program(HEADVIEW_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(HEADVIEW_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HEADVIEW_WINE})
endif()

# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads, as Qt needs
# std::thread) against the SDK that scripts/windows-sdk.sh builds. The SDK folder comes
# from PLOCKTORN_WINDOWS_SDK (a cache setting or the environment).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT PLOCKTORN_WINDOWS_SDK AND DEFINED ENV{PLOCKTORN_WINDOWS_SDK})
    set(PLOCKTORN_WINDOWS_SDK "$ENV{PLOCKTORN_WINDOWS_SDK}")
endif()
if(NOT PLOCKTORN_WINDOWS_SDK)
    message(FATAL_ERROR "Set PLOCKTORN_WINDOWS_SDK to the folder scripts/windows-sdk.sh prints")
endif()
set(PLOCKTORN_WINDOWS_SDK "${PLOCKTORN_WINDOWS_SDK}" CACHE PATH "The Windows SDK of scripts/windows-sdk.sh")
# Checks of the compiler run in projects of their own; they need the same folders.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PLOCKTORN_WINDOWS_SDK)

set(CMAKE_FIND_ROOT_PATH "${PLOCKTORN_WINDOWS_SDK}" /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Qt's build tools (moc, rcc, qmlcachegen, qsb) are Debian's, of the same Qt version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

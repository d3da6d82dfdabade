# 64-bit Windows with Debian's mingw-w64 (the -posix compilers: std::thread and std::mutex).
set(TELK_MINGW_TRIPLE x86_64-w64-mingw32)
# The compiler of the other bitness builds the tests' wrong-bitness stand-in library.
set(TELK_MINGW_OTHER_CXX i686-w64-mingw32-g++-posix)

# The Qt for Windows that scripts/qt-windows builds, where that script keeps it, unless
# CMAKE_PREFIX_PATH names another. Its tools (moc, rcc, uic) are the build host's own, from
# qt6-base-dev.
if(NOT CMAKE_PREFIX_PATH)
  if(NOT "$ENV{TELK_QT_WINDOWS_PREFIX}" STREQUAL "")
    set(telk_qt_windows "$ENV{TELK_QT_WINDOWS_PREFIX}")
  elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(telk_qt_windows "$ENV{XDG_CACHE_HOME}/telk-nonvol/qt-6.4.2-mingw64")
  else()
    set(telk_qt_windows "$ENV{HOME}/.cache/telk-nonvol/qt-6.4.2-mingw64")
  endif()
  if(EXISTS "${telk_qt_windows}/telk-recipe")
    set(CMAKE_PREFIX_PATH "${telk_qt_windows}")
  endif()
endif()
if(CMAKE_PREFIX_PATH AND NOT QT_HOST_PATH)
  set(QT_HOST_PATH /usr)
  execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH
    OUTPUT_VARIABLE telk_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(telk_multiarch)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${telk_multiarch}/cmake)
  endif()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# PostgreSQL's client library for 64-bit Windows, which the plant store loads by name from the
# programs' own folder: scripts/libpq-windows builds it (OpenSSL linked in) into a cache folder.
# Included by the top level for 64-bit Windows builds. Sets TELK_LIBPQ_DLL (and
# TELK_LIBPQ_LICENSES) where that cache is there, for the install rules and the tests; a build
# without it has no plant store on Windows until libpq.dll is put beside the programs.
set(TELK_LIBPQ_WINDOWS "" CACHE PATH
  "The folder scripts/libpq-windows built libpq.dll into (empty: where that script keeps it)")
if(TELK_LIBPQ_WINDOWS)
  set(telk_libpq_folder "${TELK_LIBPQ_WINDOWS}")
elseif(NOT "$ENV{TELK_LIBPQ_WINDOWS_PREFIX}" STREQUAL "")
  set(telk_libpq_folder "$ENV{TELK_LIBPQ_WINDOWS_PREFIX}")
elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(telk_libpq_folder "$ENV{XDG_CACHE_HOME}/telk-nonvol/libpq-mingw64")
else()
  set(telk_libpq_folder "$ENV{HOME}/.cache/telk-nonvol/libpq-mingw64")
endif()
# A folder the script finished (it writes telk-recipe last), never one half built.
if(EXISTS "${telk_libpq_folder}/telk-recipe" AND EXISTS "${telk_libpq_folder}/bin/libpq.dll")
  set(TELK_LIBPQ_DLL "${telk_libpq_folder}/bin/libpq.dll")
  file(GLOB TELK_LIBPQ_LICENSES "${telk_libpq_folder}/licenses/*.txt")
  file(STRINGS "${telk_libpq_folder}/telk-sources" telk_libpq_sources)
  message(STATUS "libpq.dll for the plant store from ${telk_libpq_folder} (${telk_libpq_sources})")
else()
  unset(TELK_LIBPQ_DLL)
  message(STATUS "No libpq.dll for the plant store: scripts/libpq-windows builds it "
                 "(the archive goes without it, and the plant store's tests under wine are left out)")
endif()

# The header-only libraries and GoogleTest for a cross build, from the build host's Debian
# packages. Included by the top level when CMAKE_CROSSCOMPILING.
#
# CLI11 and nlohmann-json are copied with their CMake package files into the build tree: their
# files locate the headers relative to themselves, and the copies put only these two libraries'
# headers on the include path. Used from /usr they would bring -isystem /usr/include, whose C
# library headers break the target's.
set(TELK_STAGED ${CMAKE_BINARY_DIR}/staged)
foreach(package CLI11:CLI nlohmann_json:nlohmann)
  string(REPLACE ":" ";" parts ${package})
  list(GET parts 0 name)
  list(GET parts 1 headers)
  set(config /usr/share/cmake/${name})
  if(NOT EXISTS ${config} OR NOT EXISTS /usr/include/${headers})
    message(FATAL_ERROR "The ${name} package of the build host is needed (${config}, /usr/include/${headers})")
  endif()
  file(COPY /usr/include/${headers} DESTINATION ${TELK_STAGED}/include)
  file(COPY ${config} DESTINATION ${TELK_STAGED}/share/cmake)
  set(${name}_DIR ${TELK_STAGED}/share/cmake/${name} CACHE PATH "" FORCE)
endforeach()

# GoogleTest is built from Debian's sources with the target's compiler.
if(BUILD_TESTING)
  set(TELK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for a cross build")
  if(NOT EXISTS ${TELK_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${TELK_GOOGLETEST_SOURCE} (Debian: googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Its own targets include the GTest:: names that the tests link.
  add_subdirectory(${TELK_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# SQLite (the journal's index) is compiled with the target's compiler from the single-file form
# that scripts/sqlite-windows makes from Debian's sqlite3 source, the version the Linux builds
# link. No extensions are loaded; the index needs none.
if(DEFINED ENV{TELK_SQLITE_WINDOWS})
  set(telk_sqlite_default $ENV{TELK_SQLITE_WINDOWS})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(telk_sqlite_default $ENV{XDG_CACHE_HOME}/telk-nonvol/sqlite3-windows)
else()
  set(telk_sqlite_default $ENV{HOME}/.cache/telk-nonvol/sqlite3-windows)
endif()
set(TELK_SQLITE_SOURCE ${telk_sqlite_default} CACHE PATH "sqlite3.c and sqlite3.h for a cross build")
if(NOT EXISTS ${TELK_SQLITE_SOURCE}/sqlite3.c OR NOT EXISTS ${TELK_SQLITE_SOURCE}/sqlite3.h)
  message(FATAL_ERROR "No SQLite source in ${TELK_SQLITE_SOURCE}: run scripts/sqlite-windows")
endif()
enable_language(C)
add_library(telk_sqlite3 STATIC ${TELK_SQLITE_SOURCE}/sqlite3.c)
target_include_directories(telk_sqlite3 SYSTEM PUBLIC ${TELK_SQLITE_SOURCE})
target_compile_definitions(telk_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION
  SQLITE_DQS=0 SQLITE_DEFAULT_MEMSTATUS=0)
# SQLite's own code is not held to the project's warnings.
set_target_properties(telk_sqlite3 PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
target_compile_options(telk_sqlite3 PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS telk_sqlite3)

# Every C++ file of the repository as .clang-format has it: fails naming each file that
# clang-format would change. Run as
#   cmake -DCLANG_FORMAT=... -DSOURCE=... [-DGIT=...] -P CheckFormat.cmake
cmake_policy(VERSION 3.25)
set(files)
if(GIT)
  execute_process(COMMAND ${GIT} ls-files -- *.cpp *.h WORKING_DIRECTORY ${SOURCE}
    OUTPUT_VARIABLE listed RESULT_VARIABLE listed_result ERROR_QUIET)
  if(listed_result EQUAL 0)
    string(REPLACE "\n" ";" files "${listed}")
  endif()
endif()
if(NOT files)
  # Not a checkout (an unpacked source archive): every C++ file outside the build folders.
  file(GLOB_RECURSE files RELATIVE ${SOURCE} ${SOURCE}/*.cpp ${SOURCE}/*.h)
  list(FILTER files EXCLUDE REGEX "^(build[^/]*|\\.git)/")
endif()
list(FILTER files EXCLUDE REGEX "^$")
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "No C++ file found under ${SOURCE}")
endif()

execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files} WORKING_DIRECTORY ${SOURCE}
  RESULT_VARIABLE result ERROR_VARIABLE complaints OUTPUT_QUIET)
if(NOT result EQUAL 0)
  string(REGEX MATCHALL "[^\n]+: error: code should be clang-formatted" violations "${complaints}")
  set(named)
  foreach(violation ${violations})
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error: code should be clang-formatted$" "" file
      "${violation}")
    list(APPEND named ${file})
  endforeach()
  list(REMOVE_DUPLICATES named)
  if(NOT named)
    message(FATAL_ERROR "clang-format failed (${result}):\n${complaints}")
  endif()
  list(JOIN named "\n  " listing)
  message(FATAL_ERROR "Not formatted as .clang-format says (clang-format -i fixes them):\n"
    "  ${listing}")
endif()
message(STATUS "${count} C++ files formatted as .clang-format says")

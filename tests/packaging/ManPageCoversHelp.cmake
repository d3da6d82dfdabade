# cmake -DPROGRAM=... -DPAGE=... -DVERSION_LINE=... [-DCOMMANDS=ON] -P ManPageCoversHelp.cmake
#
# A manual page written beside the program drifts from it as options are added. This runs
# PROGRAM --help (with COMMANDS, also COMMAND --help for every command the help lists) and fails
# for each option or command that the page PAGE never names. It also checks that --version
# prints VERSION_LINE, the program's name and the project's version.

function(run_program output)
  execute_process(COMMAND ${PROGRAM} ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE errors
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} exited with ${status}: ${errors}")
  endif()
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

# The page as a reader sees it: escaped hyphens plain, no font changes.
file(READ ${PAGE} page)
string(REPLACE "\\-" "-" page "${page}")
string(REGEX REPLACE "\\\\f[BIRP]" "" page "${page}")

set(missing)
function(expect_named word where)
  if(NOT page MATCHES "(^|[^-a-z0-9])${word}([^-a-z0-9]|$)")
    set(missing ${missing} "${word} (${where})" PARENT_SCOPE)
  endif()
endfunction()

# Options: every -x or --word that starts a word of the help.
function(check_options help where)
  string(REGEX MATCHALL "(^|[ ,\n])--?[a-z][a-z0-9-]*" options "${help}")
  foreach(option ${options})
    string(REGEX REPLACE "^[ ,\n]" "" option "${option}")
    expect_named("${option}" "${where}")
  endforeach()
  set(missing ${missing} PARENT_SCOPE)
endfunction()

run_program(help --help)
check_options("${help}" "--help")

if(COMMANDS)
  # The command names: the first word of each line of the help's command list.
  if(NOT help MATCHES "\nSubcommands:\n(.*)")
    message(FATAL_ERROR "${PROGRAM} --help lists no commands:\n${help}")
  endif()
  string(REGEX REPLACE "\n\n.*" "" command_lines "${CMAKE_MATCH_1}")
  string(REPLACE "\n" ";" command_lines "${command_lines}")
  foreach(line ${command_lines})
    if(NOT line MATCHES "^  ([a-z][a-z0-9-]*)")
      continue()
    endif()
    set(command ${CMAKE_MATCH_1})
    expect_named("${command}" "commands")
    run_program(command_help ${command} --help)
    check_options("${command_help}" "${command} --help")
  endforeach()
endif()

if(missing)
  list(REMOVE_DUPLICATES missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "${PAGE} does not name:\n  ${missing}")
endif()

run_program(version --version)
if(NOT version STREQUAL "${VERSION_LINE}\n")
  message(FATAL_ERROR "${PROGRAM} --version printed '${version}', not '${VERSION_LINE}'")
endif()

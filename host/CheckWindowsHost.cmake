# Checks a Windows driver host and a driver library built beside it without running them (the
# 32-bit host cannot run under wine64): the host is a PE file of the stated bitness that
# imports from the system's own DLLs only, so it starts from any folder, and the library
# exports the seven functions under their plain names.
#   cmake -DOBJDUMP=... -DHOST=telk-driver-host32.exe -DBITNESS=32 [-DLIBRARY=x.dll]
#         -P CheckWindowsHost.cmake
cmake_minimum_required(VERSION 3.25)
foreach(variable OBJDUMP HOST BITNESS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "CheckWindowsHost: ${variable} is not set")
  endif()
endforeach()

function(dump file result)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE text RESULT_VARIABLE failed
                  ERROR_VARIABLE error)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} -p ${file} failed: ${error}")
  endif()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

dump(${HOST} host)
if(BITNESS EQUAL 32)
  set(magic "\\(PE32\\)")
else()
  set(magic "\\(PE32\\+\\)")
endif()
if(NOT host MATCHES "Magic[ \t]+[0-9a-f]+[ \t]+${magic}")
  message(FATAL_ERROR "${HOST} is not a ${BITNESS}-bit Windows program")
endif()

# The system's DLLs; anything else (the compiler's runtime, Qt) would have to sit beside the
# host, and a 32-bit host beside 64-bit programs would find the wrong ones.
set(allowed KERNEL32.dll msvcrt.dll SHELL32.dll ucrtbase.dll ADVAPI32.dll ntdll.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${host}")
if(NOT imports)
  message(FATAL_ERROR "${HOST} imports nothing: not a host")
endif()
foreach(line ${imports})
  string(REGEX REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  if(NOT dll IN_LIST allowed AND NOT dll MATCHES "^api-ms-win-")
    message(FATAL_ERROR "${HOST} imports ${dll}, which is not a system DLL")
  endif()
  message(STATUS "${HOST} imports ${dll}")
endforeach()

if(DEFINED LIBRARY)
  dump(${LIBRARY} library)
  foreach(name qdswTelk_init qdswTelk_close qdswTelk_ReadNonvol qdswTelk_DownloadNonvol
               qdswTelk_getOdometers qdswTelk_resetOdometers qdswTelk_error_message)
    if(NOT library MATCHES "\\] ${name}\n")
      message(FATAL_ERROR "${LIBRARY} does not export ${name} under its plain name")
    endif()
  endforeach()
  message(STATUS "${LIBRARY} exports the seven functions")
endif()

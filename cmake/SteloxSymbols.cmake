# Exported symbol list of the shared library: lists the dynamic symbols the
# library defines (nm -D --defined-only, names only, sorted, without the
# linker's own __bss_start, _edata and _end) and compares them with a
# committed list, or rewrites that list. The check also wants every exported
# C name (every unmangled one) declared in one of the public headers.
#   cmake -DNM=<nm> -DLIBRARY=<libstelox.so> -DLIST=<stelox.symbols>
#         -DHEADERS=<public header folder> -DMODE=check|update -P SteloxSymbols.cmake
foreach(variable NM LIBRARY LIST HEADERS MODE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "SteloxSymbols.cmake: ${variable} is not set")
  endif()
endforeach()

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(names)
foreach(line IN LISTS lines)
  # "<address> <type> <name>"
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([^ ]+)$")
    set(name ${CMAKE_MATCH_1})
    if(NOT name MATCHES "^(__bss_start|_edata|_end)$")
      list(APPEND names ${name})
    endif()
  endif()
endforeach()
list(SORT names)
list(REMOVE_DUPLICATES names)
string(REPLACE ";" "\n" built "${names}")
set(built "${built}\n")

if(MODE STREQUAL "update")
  file(WRITE ${LIST} "${built}")
  list(LENGTH names count)
  message(STATUS "${LIST}: ${count} exported symbols")
  return()
endif()

file(GLOB headers ${HEADERS}/*.h)
set(declarations "")
foreach(header IN LISTS headers)
  file(READ ${header} text)
  string(APPEND declarations "${text}")
endforeach()
set(undeclared)
foreach(name IN LISTS names)
  if(NOT name MATCHES "^_Z" AND NOT declarations MATCHES "[^A-Za-z0-9_]${name}[^A-Za-z0-9_]")
    list(APPEND undeclared ${name})
  endif()
endforeach()
if(undeclared)
  string(REPLACE ";" " " undeclared "${undeclared}")
  message(FATAL_ERROR "Exported but declared in no public header of ${HEADERS}: ${undeclared}")
endif()

file(READ ${LIST} recorded)
if(built STREQUAL recorded)
  return()
endif()
string(REPLACE "\n" ";" recordedNames "${recorded}")
list(REMOVE_ITEM recordedNames "")
set(added ${names})
list(REMOVE_ITEM added ${recordedNames})
set(removed ${recordedNames})
list(REMOVE_ITEM removed ${names})
string(REPLACE ";" "\n  + " added "${added}")
string(REPLACE ";" "\n  - " removed "${removed}")
message(FATAL_ERROR "The exported symbols of ${LIBRARY} differ from ${LIST}:\n"
  "  + ${added}\n  - ${removed}\n"
  "Declare a new export in a public header (or hide it); after an intended "
  "change run: cmake --build <build folder> --target stelox_update_symbols")

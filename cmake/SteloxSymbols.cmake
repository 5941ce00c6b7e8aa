# Exported symbol list of the shared library. Lists the dynamic symbols the
# library defines (nm -D --defined-only, names only, without the linker's own
# __bss_start, _edata and _end) and compares them with a committed list, or
# rewrites that list. Each line of the list is "<symbol> <version>": the
# library version in which the symbol was first exported; lines starting with
# '#' are comments. The check also wants every exported C name (every
# unmangled one) declared in one of the public headers.
#   cmake -DNM=<nm> -DLIBRARY=<libstelox.so> -DLIST=<stelox.symbols>
#         -DHEADERS=<public header folder> -DNEW_VERSION=<x.y.z>
#         -DMODE=check|update -P SteloxSymbols.cmake
# Update keeps the recorded versions, records symbols exported for the first
# time with NEW_VERSION and drops symbols the library no longer exports.
foreach(variable NM LIBRARY LIST HEADERS NEW_VERSION MODE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "SteloxSymbols.cmake: ${variable} is not set")
  endif()
endforeach()
set(versionPattern "^[0-9]+\\.[0-9]+\\.[0-9]+$")
if(NOT NEW_VERSION MATCHES "${versionPattern}")
  message(FATAL_ERROR "SteloxSymbols.cmake: NEW_VERSION '${NEW_VERSION}' is not of the form major.minor.patch")
endif()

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

# The recorded list: names in file order, each one's version in
# version_<name>, and the lines that have no version.
set(recordedNames)
set(unversioned)
if(EXISTS ${LIST})
  file(STRINGS ${LIST} recordedLines)
endif()
foreach(line IN LISTS recordedLines)
  if(line MATCHES "^#" OR line MATCHES "^[ \t]*$")
    continue()
  endif()
  string(REGEX MATCH "^[^ \t]+" name "${line}")
  set(version "")
  if(line MATCHES "^[^ \t]+[ \t]+(.*)$")
    string(STRIP "${CMAKE_MATCH_1}" version)
  endif()
  list(APPEND recordedNames ${name})
  if(version MATCHES "${versionPattern}")
    set(version_${name} ${version})
  else()
    list(APPEND unversioned ${name})
  endif()
endforeach()

set(added ${names})
if(recordedNames)
  list(REMOVE_ITEM added ${recordedNames})
endif()
set(removed ${recordedNames})
if(names)
  list(REMOVE_ITEM removed ${names})
endif()

if(MODE STREQUAL "update")
  set(text "# Symbols exported by libstelox, each with the library version that first\n"
           "# exported it. Written by the target stelox_update_symbols, checked by the\n"
           "# test stelox_exported_symbols.\n")
  foreach(name IN LISTS names)
    if(NOT DEFINED version_${name})
      set(version_${name} ${NEW_VERSION})
    endif()
    string(APPEND text "${name} ${version_${name}}\n")
  endforeach()
  file(WRITE ${LIST} ${text})
  list(LENGTH names count)
  list(LENGTH added addedCount)
  list(LENGTH removed removedCount)
  message(STATUS "${LIST}: ${count} exported symbols, ${addedCount} new (recorded as ${NEW_VERSION}), "
                 "${removedCount} no longer exported")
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

set(problems "")
if(added)
  string(REPLACE ";" "\n  + " list "${added}")
  string(APPEND problems "Exported by ${LIBRARY} but not in ${LIST}:\n  + ${list}\n"
    "Each new symbol needs the version that first exports it. After an intended change of "
    "the interface run\n  cmake --build <build folder> --target stelox_update_symbols\n"
    "which records new symbols as ${NEW_VERSION}, or add lines \"<symbol> <version>\" by hand, "
    "and commit the list with the change.\n")
endif()
if(removed)
  string(REPLACE ";" "\n  - " list "${removed}")
  string(APPEND problems "In ${LIST} but no longer exported by ${LIBRARY}:\n  - ${list}\n"
    "Removing a symbol breaks programs linked with an earlier library; if that is intended, "
    "run the target stelox_update_symbols and commit the list.\n")
endif()
if(unversioned)
  string(REPLACE ";" "\n  ? " list "${unversioned}")
  string(APPEND problems "In ${LIST} without a version (a line is \"<symbol> <major.minor.patch>\"):\n  ? ${list}\n"
    "Write the version that first exported each of them (git log -S<symbol> -- stereo/include), "
    "or run the target stelox_update_symbols to record them as ${NEW_VERSION}.\n")
endif()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()

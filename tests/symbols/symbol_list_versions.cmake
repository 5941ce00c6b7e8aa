# The symbol list check on altered copies of the committed list: a symbol the
# list lacks and a line without a version must each fail with a message that
# names the symbol and says how to record it, and the update must record the
# missing symbol with the next interface version and keep every other line.
#   cmake -DNM=<nm> -DLIBRARY=<libstelox.so> -DLIST=<stelox.symbols> -DHEADERS=<public headers>
#         -DNEW_VERSION=<x.y.z> -DSCRIPT=<SteloxSymbols.cmake> -DWORK=<scratch folder> -P symbol_list_versions.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${LIST} committed)
set(probe steloxVersion)
if(NOT committed MATCHES "\n${probe} [0-9.]+\n")
  message(FATAL_ERROR "${LIST} has no versioned line for ${probe}")
endif()

function(run_check list mode result_var output_var)
  execute_process(COMMAND ${CMAKE_COMMAND} -DNM=${NM} -DLIBRARY=${LIBRARY} -DLIST=${list} -DHEADERS=${HEADERS}
                          -DNEW_VERSION=${NEW_VERSION} -DMODE=${mode} -P ${SCRIPT}
                  RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE ignored)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

function(expect_failure name text)
  set(list ${WORK}/${name}.symbols)
  file(WRITE ${list} "${text}")
  run_check(${list} check result output)
  foreach(pattern IN LISTS ARGN)
    if(result EQUAL 0 OR NOT output MATCHES "${pattern}")
      message(FATAL_ERROR "${name}: the check gave ${result} and did not say '${pattern}':\n${output}")
    endif()
  endforeach()
endfunction()

string(REGEX REPLACE "\n${probe} [0-9.]+\n" "\n" missing "${committed}")
expect_failure(missing "${missing}" "\\+ ${probe}" "stelox_update_symbols" "<symbol> <version>")
string(REGEX REPLACE "\n${probe} [0-9.]+\n" "\n${probe}\n" unversioned "${committed}")
expect_failure(unversioned "${unversioned}" "without a version" "\\? ${probe}")
string(REGEX REPLACE "\n${probe} [0-9.]+\n" "\n${probe} 4.1\n" malformed "${committed}")
expect_failure(malformed "${malformed}" "\\? ${probe}")

set(updated ${WORK}/missing.symbols)
run_check(${updated} update result output)
file(READ ${updated} text)
string(REGEX REPLACE "\n${probe} [0-9.]+\n" "\n${probe} ${NEW_VERSION}\n" expected "${committed}")
if(NOT result EQUAL 0 OR NOT text STREQUAL expected)
  message(FATAL_ERROR "the update did not record ${probe} as ${NEW_VERSION} and keep the rest:\n${output}")
endif()
run_check(${LIST} check result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the committed list fails the check:\n${output}")
endif()

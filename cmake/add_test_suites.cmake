# Run by CTest (see TestSuites.cmake): lists the suites of `_zv_program` and writes one
# add_test per suite to `_zv_list`, or one per case for the suites in `_zv_split_suites`; the
# tests of the suites in `_zv_serial_suites` share a resource lock named after `_zv_target`
# and the suite.
# Inputs: _zv_program, _zv_target, _zv_list, _zv_workdir, _zv_environment (a list of
# VAR=value), _zv_timeout (seconds per case), _zv_split_suites and _zv_serial_suites (suite names).

execute_process(
  COMMAND "${_zv_program}" --gtest_list_tests
  WORKING_DIRECTORY "${_zv_workdir}"
  TIMEOUT 120
  OUTPUT_VARIABLE _zv_output
  RESULT_VARIABLE _zv_result)
if(NOT _zv_result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${_zv_program} failed (${_zv_result}):\n${_zv_output}")
endif()

# --gtest_list_tests prints each suite flush left with a trailing dot ("Suite." or
# "Prefix/Suite/0.  # TypeParam = ..."), and its cases indented below it.
string(REPLACE ";" "\\;" _zv_output "${_zv_output}")
string(REPLACE "\n" ";" _zv_lines "${_zv_output}")
set(_zv_suites)
set(_zv_suite)
foreach(_zv_line IN LISTS _zv_lines)
  if(_zv_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(_zv_suite "${CMAKE_MATCH_1}")
    if(_zv_suite MATCHES "(^|/)DISABLED_")
      set(_zv_suite)
    else()
      list(APPEND _zv_suites "${_zv_suite}")
      set(_zv_cases_${_zv_suite} 0)
    endif()
  elseif(_zv_suite AND _zv_line MATCHES "^  ([^ ]+)")
    set(_zv_case "${CMAKE_MATCH_1}")
    if(NOT _zv_case MATCHES "^DISABLED_")
      math(EXPR _zv_cases_${_zv_suite} "${_zv_cases_${_zv_suite}} + 1")
      list(APPEND _zv_names_${_zv_suite} "${_zv_case}")
    endif()
  endif()
endforeach()

set(_zv_script "")
macro(_zv_add_test name filter timeout)
  string(APPEND _zv_script
    "add_test([==[${name}]==] [==[${_zv_program}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${_zv_workdir}]==] "
    "TIMEOUT ${timeout} ENVIRONMENT [==[${_zv_environment}]==]${_zv_lock})\n")
endmacro()
foreach(_zv_suite IN LISTS _zv_suites)
  set(_zv_cases ${_zv_cases_${_zv_suite}})
  if(_zv_cases EQUAL 0)
    continue()
  endif()
  list(FIND _zv_split_suites "${_zv_suite}" _zv_split)  # (CTest runs this without IN_LIST)
  list(FIND _zv_serial_suites "${_zv_suite}" _zv_serial)
  set(_zv_lock "")
  if(NOT _zv_serial EQUAL -1)
    set(_zv_lock " RESOURCE_LOCK [==[${_zv_target}.${_zv_suite}]==]")
  endif()
  if(NOT _zv_split EQUAL -1)
    foreach(_zv_case IN LISTS _zv_names_${_zv_suite})
      _zv_add_test("${_zv_suite}.${_zv_case}" "${_zv_suite}.${_zv_case}" ${_zv_timeout})
    endforeach()
  else()
    math(EXPR _zv_suite_timeout "${_zv_timeout} + 60 * (${_zv_cases} - 1)")
    _zv_add_test("${_zv_suite}" "${_zv_suite}.*" ${_zv_suite_timeout})
  endif()
endforeach()
file(WRITE "${_zv_list}" "${_zv_script}")

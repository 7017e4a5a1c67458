# Run by CTest (see TestSuites.cmake): lists the suites of `_zv_program` and writes one
# add_test per suite to `_zv_list`. Inputs: _zv_program, _zv_list, _zv_workdir,
# _zv_environment (a list of VAR=value), _zv_timeout (seconds per case).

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
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
      math(EXPR _zv_cases_${_zv_suite} "${_zv_cases_${_zv_suite}} + 1")
    endif()
  endif()
endforeach()

set(_zv_script "")
foreach(_zv_suite IN LISTS _zv_suites)
  set(_zv_cases ${_zv_cases_${_zv_suite}})
  if(_zv_cases EQUAL 0)
    continue()
  endif()
  math(EXPR _zv_suite_timeout "${_zv_timeout} + 60 * (${_zv_cases} - 1)")
  string(APPEND _zv_script
    "add_test([==[${_zv_suite}]==] [==[${_zv_program}]==] [==[--gtest_filter=${_zv_suite}.*]==])\n"
    "set_tests_properties([==[${_zv_suite}]==] PROPERTIES WORKING_DIRECTORY [==[${_zv_workdir}]==] "
    "TIMEOUT ${_zv_suite_timeout} ENVIRONMENT [==[${_zv_environment}]==])\n")
endforeach()
file(WRITE "${_zv_list}" "${_zv_script}")

# One CTest test per GoogleTest suite instead of one per test case: a suite's cases share one
# process, so whatever a test program makes once (its Xvfb, its QApplication, a fixture
# project, media) is made once per suite rather than once per case. The suites are listed
# when CTest starts, from the built program (as gtest_discover_tests does in PRE_TEST mode).
#
#   zv_test_suites(<target> [TIMEOUT <seconds per case>] [ENVIRONMENT <VAR=value>...]
#                  [ONE_TEST_PER_CASE <suite>...] [ONE_AT_A_TIME <suite>...])
#
# TIMEOUT bounds each case (600 s unless given); a suite gets that once plus a minute per
# further case, so that a hang is still reported in reasonable time.
# ONE_TEST_PER_CASE names suites whose cases are long enough to be worth their own process
# (a parameterised suite with one heavy case per language, say): each of their cases becomes a
# CTest test of its own, "<suite>.<case>", which `ctest -j` runs side by side.
# ONE_AT_A_TIME names suites whose tests must not run beside each other (cases that load the
# whole machine, such as recording takes): they share a CTest resource lock, so a suite split
# per case still runs its cases one after another, beside the other suites.

set(_ZV_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/add_test_suites.cmake")

function(zv_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "ENVIRONMENT;ONE_TEST_PER_CASE;ONE_AT_A_TIME")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 600)
  endif()
  # Whatever ends the program abnormally is reported on its output (tests/support).
  target_link_libraries(${target} PRIVATE zv_crash_report)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(_zv_program [==[$<TARGET_FILE:${target}>]==])
set(_zv_list [==[${list_file}]==])
if(NOT EXISTS \"\${_zv_program}\")
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
else()
  if(NOT EXISTS \"\${_zv_list}\" OR \"\${_zv_program}\" IS_NEWER_THAN \"\${_zv_list}\"
     OR \"\${CMAKE_CURRENT_LIST_FILE}\" IS_NEWER_THAN \"\${_zv_list}\"
     OR [==[${_ZV_TEST_SUITES_SCRIPT}]==] IS_NEWER_THAN \"\${_zv_list}\")
    set(_zv_workdir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
    set(_zv_environment [==[${arg_ENVIRONMENT}]==])
    set(_zv_timeout ${arg_TIMEOUT})
    set(_zv_split_suites [==[${arg_ONE_TEST_PER_CASE}]==])
    set(_zv_serial_suites [==[${arg_ONE_AT_A_TIME}]==])
    set(_zv_target [==[${target}]==])
    include([==[${_ZV_TEST_SUITES_SCRIPT}]==])
  endif()
  include(\"\${_zv_list}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Registers a GoogleTest program's cases with CTest one suite a process.
#
# Starting a test process under Wine costs about as much as most of the cases
# it runs, so one process per case spent most of the test run starting
# processes. A suite's cases run in one process instead; when one fails,
# GoogleTest's own report in the test's output names the failing case.
#
# The cases are listed when CTest loads the tests (the program runs under
# Wine, which the build step need not have), and listed again only when the
# program, or this include with the suites' settings, is newer than the last list.

set(KINOVANE_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# Called by CTest: lists the program's cases and writes one add_test per suite
# into `tests_file`. A program that cannot list its cases gets one failing
# test that says why, so a broken program is reported instead of vanishing.
function(kinovane_list_test_suites program emulator tests_file working_dir serial)
  execute_process(
    COMMAND ${emulator} ${program} --gtest_list_tests
    WORKING_DIRECTORY ${working_dir}
    TIMEOUT 600
    RESULT_VARIABLE result
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors)
  get_filename_component(name ${program} NAME_WE)
  if(NOT result EQUAL 0)
    # Not kept as the list: the next run lists again.
    string(REPLACE "]==]" "] ==]" errors "${errors}")
    file(REMOVE ${tests_file})
    file(WRITE ${tests_file}.failed
      "add_test([==[${name}.Listing]==] ${CMAKE_COMMAND} -E echo [==[${name} could not list its tests (${result}): ${errors}]==])\n"
      "set_tests_properties([==[${name}.Listing]==] PROPERTIES PASS_REGULAR_EXPRESSION [==[^$]==])\n")
    return()
  endif()
  file(REMOVE ${tests_file}.failed)
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "[ \t]*#.*$" "" line "${line}")
    string(REGEX REPLACE "[ \t\r]+$" "" line "${line}")
    if(line STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^[^ ].*\\.$")
      string(REGEX REPLACE "\\.$" "" suite "${line}")
      list(APPEND suites "${suite}")
      set(cases_${suite} 0)
    elseif(NOT suite STREQUAL "" AND line MATCHES "^  ")
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
    endif()
  endforeach()
  set(content "")
  # Suites that run alone move the real pointer and drop onto whatever lies
  # under it, as on a person's desktop: they stay on the display's own
  # desktop. The others each get a desktop of their own (testsupport/OwnDesktop.h).
  set(environment "")
  if(serial)
    set(environment " ENVIRONMENT KINOVANE_TEST_DESKTOP=Default")
  endif()
  foreach(suite IN LISTS suites)
    # Each case was given a minute of its own; the suite keeps that limit per
    # case, within a bound, so that it only ever catches a hang.
    math(EXPR timeout "60 + 30 * ${cases_${suite}}")
    if(timeout GREATER 900)
      set(timeout 900)
    endif()
    string(APPEND content
      "add_test([==[${suite}]==] ${emulator} [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${working_dir}]==]"
      " TIMEOUT ${timeout} RUN_SERIAL ${serial}${environment})\n")
  endforeach()
  file(WRITE ${tests_file} "${content}")
endfunction()

# Called at configure time for a test program target.
function(kinovane_add_test_suites target serial)
  set(tests_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  set(emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  file(GENERATE OUTPUT ${include_file} CONTENT
"if(EXISTS [==[$<TARGET_FILE:${target}>]==])
  if(NOT EXISTS [==[${tests_file}]==] OR NOT [==[${tests_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==]
     OR NOT [==[${tests_file}]==] IS_NEWER_THAN [==[${include_file}]==])
    include([==[${KINOVANE_TEST_SUITES_SCRIPT}]==])
    kinovane_list_test_suites([==[$<TARGET_FILE:${target}>]==] [==[${emulator}]==] [==[${tests_file}]==] [==[${CMAKE_CURRENT_BINARY_DIR}]==] ${serial})
  endif()
  if(EXISTS [==[${tests_file}]==])
    include([==[${tests_file}]==])
  else()
    include([==[${tests_file}.failed]==])
  endif()
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

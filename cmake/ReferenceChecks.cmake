# Reference checks: a reader that is not ours looks at a file our code wrote
# under Wine, or tells a Wine test what it read, so that a format plug-in is
# held against another program's idea of the format rather than only its own.
# scripts/setup.sh installs the readers: Debian's assimp, lib3ds, OpenCOLLADA,
# pycollada and mm3d, and the npm folder tools/reference (three, fbx-parser)
# into the cache. Debian's sample models lie in KINOVANE_REFERENCE_SAMPLES;
# a Wine test reaches them through drive Z: (KinovaneSamplePath in
# testsupport/formats/ReferenceFile.h).
#
# kinovane_reference_check(<name>
#   [WINE <test program> <Suite.Case>]
#   [FILE <file name>]
#   AFTER <command...> | BEFORE <command...>
#   [EXPECT <regular expression>])
#
# AFTER: the Wine case runs first and writes the file, then the command reads
#   it; the check passes when the command succeeds (and prints EXPECT).
# BEFORE: the command runs first and writes the file (its counts, say), then
#   the Wine case reads it and holds our reading against it.
# In the command @FILE@ stands for the file's path. The Wine case finds the
# file's path in KINOVANE_REFERENCE_FILE (testsupport/formats/ReferenceFile.h);
# run by its program's own suite, without that variable, it is skipped. The
# file is removed before the first step, so a step that writes nothing fails
# instead of passing on an old file. A check without WINE runs its command
# alone. Commands find the npm folder's packages in KINOVANE_NODE_MODULES
# (tools/reference/modules.mjs imports from it).

set(KINOVANE_REFERENCE_TOOLS ${PROJECT_SOURCE_DIR}/tools/reference)
set(KINOVANE_REFERENCE_SAMPLES /usr/share/assimp/models)
# The folder scripts/setup.sh installs the npm folder into, named by its lock file.
if(DEFINED ENV{XDG_CACHE_HOME})
  set(kinovane_cache $ENV{XDG_CACHE_HOME}/kinovane)
else()
  set(kinovane_cache $ENV{HOME}/.cache/kinovane)
endif()
file(SHA256 ${KINOVANE_REFERENCE_TOOLS}/package-lock.json npm_lock_hash)
string(SUBSTRING ${npm_lock_hash} 0 16 npm_lock_hash)
set(KINOVANE_NODE_MODULES ${kinovane_cache}/reference-npm-${npm_lock_hash}/node_modules)

function(kinovane_reference_check name)
  cmake_parse_arguments(R "" "FILE;EXPECT" "WINE;AFTER;BEFORE" ${ARGN})
  if(R_AFTER AND R_BEFORE)
    message(FATAL_ERROR "kinovane_reference_check(${name}): AFTER or BEFORE, not both")
  endif()
  set(command ${R_AFTER} ${R_BEFORE})
  if(NOT command)
    message(FATAL_ERROR "kinovane_reference_check(${name}): no reference command")
  endif()
  set(environment KINOVANE_NODE_MODULES=${KINOVANE_NODE_MODULES}
                  KINOVANE_REFERENCE_SAMPLES=${KINOVANE_REFERENCE_SAMPLES})

  set(file "")
  if(R_FILE)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/reference/${R_FILE})
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/reference)
  endif()
  list(TRANSFORM command REPLACE "@FILE@" "${file}")

  if(NOT R_WINE)
    add_test(NAME ${name} COMMAND ${command})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
    if(R_EXPECT)
      set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${R_EXPECT}")
    endif()
    return()
  endif()

  list(LENGTH R_WINE wine_length)
  if(NOT wine_length EQUAL 2 OR NOT R_FILE)
    message(FATAL_ERROR "kinovane_reference_check(${name}): WINE <program> <Suite.Case> and FILE go together")
  endif()
  list(GET R_WINE 0 program)
  list(GET R_WINE 1 test_case)
  # Wine sees the host's root as drive Z:.
  string(REPLACE "/" "\\" windows_file "Z:${file}")
  set(wine_step ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${program}> --gtest_filter=${test_case})
  set(remove_then bash -c "rm -f \"$1\" && shift && exec \"$@\"" remove ${file})

  if(R_AFTER)
    set(first ${name}.wine)
    set(second ${name})
    add_test(NAME ${first} COMMAND ${remove_then} ${wine_step})
    add_test(NAME ${second} COMMAND ${command})
    set(reference_test ${second})
    set(wine_test ${first})
  else()
    set(first ${name}.reference)
    set(second ${name})
    add_test(NAME ${first} COMMAND ${remove_then} ${command})
    add_test(NAME ${second} COMMAND ${wine_step})
    set(reference_test ${first})
    set(wine_test ${second})
  endif()
  set_tests_properties(${reference_test} PROPERTIES ENVIRONMENT "${environment}")
  if(R_EXPECT)
    set_tests_properties(${reference_test} PROPERTIES PASS_REGULAR_EXPRESSION "${R_EXPECT}")
  endif()
  # GoogleTest prints "[  SKIPPED ]" and exits 0 when the case did not see its
  # file: that must not pass as a check.
  set_tests_properties(${wine_test} PROPERTIES ENVIRONMENT "KINOVANE_REFERENCE_FILE=${windows_file}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]|0 tests? from 0 test")
  set_tests_properties(${first} PROPERTIES FIXTURES_SETUP ${name})
  set_tests_properties(${second} PROPERTIES FIXTURES_REQUIRED ${name})
endfunction()

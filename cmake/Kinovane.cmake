# Build conventions shared by every target of the project.

add_library(kinovane_options INTERFACE)
target_compile_definitions(kinovane_options INTERFACE
  UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
target_compile_options(kinovane_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wno-unknown-pragmas>)

# One precompiled header for the heavy Windows and standard headers, built once
# and reused by every target, so that no target pays for a copy of its own.
add_library(kinovane_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
target_link_libraries(kinovane_pch PUBLIC kinovane_options)
target_precompile_headers(kinovane_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KinovanePch.h)

function(kinovane_target target)
  target_link_libraries(${target} PRIVATE kinovane_options)
  target_precompile_headers(${target} REUSE_FROM kinovane_pch)
endfunction()

# A test program of GoogleTest cases, discovered and run one case a process under Wine.
function(kinovane_add_test target)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  kinovane_target(${target})
  target_link_libraries(${target} PRIVATE ${T_LIBS} kinovane_test_main GTest::gtest)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 60)
endfunction()

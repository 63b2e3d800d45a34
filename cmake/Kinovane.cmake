# Build conventions shared by every target of the project.

add_library(kinovane_options INTERFACE)
target_compile_definitions(kinovane_options INTERFACE
  UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
target_compile_options(kinovane_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wno-unknown-pragmas>)

# The heavy Windows and standard headers come first in every source, from one
# precompiled header: parsing them is about two thirds of a small source's
# compile. The compiler cache shares that header between checkouts only when
# it is byte for byte the same in each: it names the header in angle brackets
# (so no checkout's path is written into it) and records no working directory.
# Off, the same header is included plainly.
option(KINOVANE_PCH "Precompile the common headers" ON)
set(common_header ${CMAKE_CURRENT_LIST_DIR}/KinovanePch.h)
set(common_header_dir ${CMAKE_CURRENT_LIST_DIR})
if(KINOVANE_PCH)
  target_include_directories(kinovane_options INTERFACE ${CMAKE_CURRENT_LIST_DIR})
  target_compile_options(kinovane_options INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:-fno-working-directory>)
  add_library(kinovane_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
  target_link_libraries(kinovane_pch PUBLIC kinovane_options)
  target_precompile_headers(kinovane_pch PRIVATE <KinovanePch.h>)
else()
  target_compile_options(kinovane_options INTERFACE
    "$<$<COMPILE_LANGUAGE:C,CXX>:SHELL:-include ${common_header}>")
endif()

function(kinovane_target target)
  target_link_libraries(${target} PRIVATE kinovane_options)
  if(KINOVANE_PCH)
    target_precompile_headers(${target} REUSE_FROM kinovane_pch)
  endif()
endfunction()

# Test sources are most of a cold build, and each parses GoogleTest's header
# (a fifth of its compile): they share a second precompiled header with
# GoogleTest in it. They keep the libraries' optimisation level, though a lower
# one would compile faster: a template function is compiled into both, the
# linker keeps one copy, and the compiler lets a caller keep values in
# registers that its own copy of the callee leaves alone. A kept -O1 copy
# overwrote such a register of an -O2 caller, and QueryInterface found nothing.
function(kinovane_test_target target)
  target_link_libraries(${target} PRIVATE kinovane_options GTest::gtest)
  if(NOT KINOVANE_PCH)
    return()
  endif()
  if(NOT TARGET kinovane_test_pch)
    add_library(kinovane_test_pch STATIC ${common_header_dir}/pch_anchor.cpp)
    target_link_libraries(kinovane_test_pch PUBLIC kinovane_options GTest::gtest)
    target_precompile_headers(kinovane_test_pch PRIVATE <KinovanePch.h> <gtest/gtest.h>)
  endif()
  target_precompile_headers(${target} REUSE_FROM kinovane_test_pch)
endfunction()

# A test program of GoogleTest cases, run one suite a process under Wine.
# DESKTOP: its cases move the real cursor and drop onto whatever window lies
# under it, so they run alone: the test windows of other cases share the display.
include(${CMAKE_CURRENT_LIST_DIR}/TestSuites.cmake)
function(kinovane_add_test target)
  cmake_parse_arguments(T "DESKTOP" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  kinovane_test_target(${target})
  target_link_libraries(${target} PRIVATE ${T_LIBS} kinovane_test_main)
  set_target_properties(${target} PROPERTIES KINOVANE_TEST TRUE)
  set(serial FALSE)
  if(T_DESKTOP)
    set(serial TRUE)
  endif()
  kinovane_add_test_suites(${target} ${serial})
endfunction()

# Files of the "fileschema" folder beside the program (the schema extensions
# importers merge into the characters they fill), copied into bin/fileschema
# when `target` builds.
function(kinovane_fileschema target)
  set(outputs "")
  foreach(file IN LISTS ARGN)
    get_filename_component(source ${file} ABSOLUTE)
    get_filename_component(name ${file} NAME)
    set(output ${CMAKE_BINARY_DIR}/bin/fileschema/${name})
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin/fileschema
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${output}
      DEPENDS ${source} VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${target}_fileschema DEPENDS ${outputs})
  add_dependencies(${target} ${target}_fileschema)
endfunction()

# A type library compiled from IDL: a static library `target` with the C++
# declarations and IDs (NAME_h.h, NAME_i.c), and NAME.tlb in the same build
# folder, for the deliverable that carries it as a TYPELIB resource. Further
# arguments name files that the IDL includes. HEADER_ONLY: declarations and
# IDs alone, for an IDL without a library block.
function(kinovane_type_library target idl)
  cmake_parse_arguments(T "HEADER_ONLY" "" "" ${ARGN})
  find_program(WIDL x86_64-w64-mingw32-widl REQUIRED)
  get_filename_component(name ${idl} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR})
  set(widl_flags -m64 -I /usr/include/wine/wine/windows -I .
                 -L /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
  # widl writes the input path into what it generates: run it beside the IDL
  # file and name the file alone, so that every clone generates identical
  # headers and the compiler cache finds their users by content.
  get_filename_component(idl_path ${idl} ABSOLUTE)
  get_filename_component(idl_dir ${idl_path} DIRECTORY)
  get_filename_component(idl_file ${idl_path} NAME)
  set(outputs ${out}/${name}_h.h ${out}/${name}_i.c)
  set(tlb_command "")
  if(NOT T_HEADER_ONLY)
    list(APPEND outputs ${out}/${name}.tlb)
    set(tlb_command COMMAND ${WIDL} ${widl_flags} -t -o ${out}/${name}.tlb ${idl_file})
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${WIDL} ${widl_flags} -h -o ${out}/${name}_h.h ${idl_file}
    COMMAND ${WIDL} ${widl_flags} -u -o ${out}/${name}_i.c ${idl_file}
    ${tlb_command}
    WORKING_DIRECTORY ${idl_dir}
    DEPENDS ${idl_path} ${T_UNPARSED_ARGUMENTS}
    COMMENT "Compiling the type library ${name}"
    VERBATIM)
  add_library(${target} STATIC ${out}/${name}_i.c ${out}/${name}_h.h)
  target_include_directories(${target} PUBLIC ${out} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ole32 oleaut32 uuid)
endfunction()

# Writes the header of the command IDs that the user interface's resources
# give their Command objects, so that the program's code names a command the
# way the user interface does instead of repeating its number.
#
#   cmake -DOUTPUT=<header> -DSOURCES=<xml>[;<xml>...] -P GenerateCommandIds.cmake
#
# Every <Command name="N" CommandID="I"/> becomes `kFN = I`, F being the name
# of the innermost <Folder> that holds it without its "Scripts" ending (the
# commands of the Scripts folder itself keep their bare name): FileScripts/New
# is kFileNew, Scripts/Undo is kUndo. A name given twice, a command without a
# number or a number used by two names stops the build, as the dispatcher
# could not tell those commands apart. The header is written only when its
# text changes, so that an edited caption rebuilds nothing.

cmake_minimum_required(VERSION 3.20)

if(NOT OUTPUT OR NOT SOURCES)
  message(FATAL_ERROR "GenerateCommandIds: give OUTPUT and SOURCES")
endif()

set(lines "")
set(names "")
set(ids "")
foreach(source IN LISTS SOURCES)
  file(READ "${source}" text)
  get_filename_component(source_name "${source}" NAME)
  # Comments may show markup; they name no command.
  string(REGEX REPLACE "<!--([^-]|-[^-])*-->" "" text "${text}")
  string(REGEX MATCHALL "<Folder( [^>]*)?>|</Folder>|<Command [^>]*>" tags "${text}")
  set(folders "")
  foreach(tag IN LISTS tags)
    if(tag MATCHES "^</Folder")
      list(POP_BACK folders)
      continue()
    endif()
    if(NOT tag MATCHES " name=\"([A-Za-z0-9_]+)\"")
      message(FATAL_ERROR "GenerateCommandIds: ${source_name}: a tag without a plain name: ${tag}")
    endif()
    set(name "${CMAKE_MATCH_1}")
    if(tag MATCHES "^<Folder")
      if(NOT tag MATCHES "/>$")
        list(APPEND folders "${name}")
      endif()
      continue()
    endif()
    if(NOT tag MATCHES " CommandID=\"([0-9]+)\"")
      message(FATAL_ERROR "GenerateCommandIds: ${source_name}: the command ${name} has no CommandID")
    endif()
    set(id "${CMAKE_MATCH_1}")
    set(prefix "")
    set(path "./Schema")
    foreach(folder IN LISTS folders)
      string(APPEND path "/${folder}")
    endforeach()
    list(LENGTH folders depth)
    if(depth GREATER 0)
      list(GET folders -1 innermost)
      string(REGEX REPLACE "Scripts$" "" prefix "${innermost}")
    endif()
    set(constant "k${prefix}${name}")
    if(constant IN_LIST names)
      message(FATAL_ERROR "GenerateCommandIds: ${source_name}: ${constant} is given twice (${path}/${name})")
    endif()
    if(id IN_LIST ids)
      message(FATAL_ERROR "GenerateCommandIds: ${source_name}: the CommandID ${id} of ${path}/${name} is used twice")
    endif()
    list(APPEND names "${constant}")
    list(APPEND ids "${id}")
    string(APPEND lines "inline constexpr unsigned int ${constant} = ${id}; // ${path}/${name}\n")
  endforeach()
  if(folders)
    message(FATAL_ERROR "GenerateCommandIds: ${source_name}: a Folder is not closed")
  endif()
endforeach()

set(sources_text "")
foreach(source IN LISTS SOURCES)
  get_filename_component(source_name "${source}" NAME)
  string(APPEND sources_text " ${source_name}")
endforeach()
set(header "// Generated at build time from the Command objects of${sources_text}:
// do not edit. Each name is the command's folder and name (see
// cmake/GenerateCommandIds.cmake); the path beside it is the script's.
#pragma once

namespace kinovane::commandids {

${lines}
} // namespace kinovane::commandids
")

set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL header)
  file(WRITE "${OUTPUT}" "${header}")
endif()

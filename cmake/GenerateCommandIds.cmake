# Writes the header of the command IDs that the user interface's resources
# give their Command objects, so that the program's code names a command the
# way the user interface does instead of repeating its number.
#
#   cmake -DOUTPUT=<header> -DSOURCES=<xml or rc>[;...] -P GenerateCommandIds.cmake
#
# Every <Command name="N" CommandID="I"/> of an .xml becomes `kFN = I`, F
# being the name of the innermost <Folder> that holds it without its
# "Scripts" ending (the commands of the Scripts folder itself keep their bare
# name): FileScripts/New is kFileNew, Scripts/Undo is kUndo. A name given
# twice, a command without a number or a number used by two names stops the
# build, as the dispatcher could not tell those commands apart.
#
# The MENU resources of an .rc name the commands that only a window's own
# menu has: `MENUITEM "Insert &Frames...", 33180` becomes kInsertFrames, the
# words of its caption (the accelerator's text after \t left out), preceded
# by the words of its POPUP when that popup sits inside another (Symmetry >
# "Copy Left To Right" is kSymmetryCopyLeftToRight). A number that a Command
# object or an earlier menu item has named is that command shown again and
# takes no second name; a menu item whose name another number has already
# taken stops the build. Items that give their number by a name or an
# expression are left to it. The .rc files include the header too: under
# RC_INVOKED it defines each name as its number, so that a menu names the
# commands it does not own.
#
# The header is written only when its text changes, so that an edit that
# names nothing new rebuilds nothing.

cmake_minimum_required(VERSION 3.20)

if(NOT OUTPUT OR NOT SOURCES)
  message(FATAL_ERROR "GenerateCommandIds: give OUTPUT and SOURCES")
endif()

set(lines "")
set(defines "")
set(names "")
set(ids "")

# The words of a caption run together, each starting with a capital:
# "Insert &Frames..." gives InsertFrames.
function(caption_name out caption)
  string(REGEX REPLACE "\\\\t.*$" "" caption "${caption}")
  string(REPLACE "&" "" caption "${caption}")
  string(REGEX MATCHALL "[A-Za-z0-9]+" words "${caption}")
  set(name "")
  foreach(word IN LISTS words)
    string(SUBSTRING "${word}" 0 1 first)
    string(SUBSTRING "${word}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    string(APPEND name "${first}${rest}")
  endforeach()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# Adds `constant = id` with the place it comes from, refusing a name or (when
# `unique_id`) a number given twice.
macro(add_command constant id place unique_id)
  if("${constant}" IN_LIST names)
    message(FATAL_ERROR "GenerateCommandIds: ${source_name}: ${constant} is given twice (${place})")
  endif()
  if(${unique_id} AND "${id}" IN_LIST ids)
    message(FATAL_ERROR "GenerateCommandIds: ${source_name}: the CommandID ${id} of ${place} is used twice")
  endif()
  list(APPEND names "${constant}")
  list(APPEND ids "${id}")
  string(APPEND lines "inline constexpr unsigned int ${constant} = ${id}; // ${place}\n")
  string(APPEND defines "#define ${constant} ${id}\n")
endmacro()

# The numbered items of the MENU resources in `text`, the .rc `source_name`.
macro(read_menus)
  set(menu_text "${text}")
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" menu_text "${menu_text}")
  # Lines as a list: characters that CMake's lists give a meaning go.
  string(REGEX REPLACE "[][;]" " " menu_text "${menu_text}")
  string(REPLACE "\n" ";" menu_lines "${menu_text}")
  set(menu "")
  foreach(line IN LISTS menu_lines)
    string(REGEX REPLACE "(^|[ \t])//.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(menu STREQUAL "")
      if(line MATCHES "^([A-Za-z0-9_]+)[ \t]+MENU$")
        set(menu "${CMAKE_MATCH_1}")
        set(frames "") # one per open BEGIN: the words of its POPUP, "-" for the menu's own
        set(pending "-")
      endif()
      continue()
    endif()
    if(line MATCHES "^(BEGIN|{)$")
      list(APPEND frames "${pending}")
      set(pending "-")
    elseif(line MATCHES "^(END|})$")
      list(POP_BACK frames)
      if(NOT frames)
        set(menu "")
      endif()
    elseif(line MATCHES "^POPUP[ \t]+\"([^\"]*)\"")
      caption_name(pending "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^MENUITEM[ \t]+\"([^\"]*)\"[ \t]*,[ \t]*([0-9]+)[ \t]*(,|$)")
      set(id "${CMAKE_MATCH_2}")
      caption_name(item "${CMAKE_MATCH_1}")
      set(place "${source_name} ${menu}")
      foreach(frame IN LISTS frames)
        if(NOT frame STREQUAL "-")
          string(APPEND place "/${frame}")
        endif()
      endforeach()
      string(APPEND place "/${item}")
      list(LENGTH frames depth)
      set(prefix "")
      if(depth GREATER 2)
        list(GET frames -1 prefix)
      endif()
      if(item STREQUAL "")
        message(FATAL_ERROR "GenerateCommandIds: ${source_name}: the item ${id} of ${menu} has no words to name it")
      endif()
      if(NOT id IN_LIST ids)
        add_command("k${prefix}${item}" "${id}" "${place}" FALSE)
      endif()
    endif()
  endforeach()
  if(NOT menu STREQUAL "")
    message(FATAL_ERROR "GenerateCommandIds: ${source_name}: the menu ${menu} is not closed")
  endif()
endmacro()
foreach(source IN LISTS SOURCES)
  file(READ "${source}" text)
  get_filename_component(source_name "${source}" NAME)
  if(source MATCHES "\\.rc$")
    read_menus()
    continue()
  endif()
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
    add_command("k${prefix}${name}" "${id}" "${path}/${name}" TRUE)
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
set(header "// Generated at build time from the Command objects and menus of${sources_text}:
// do not edit. Each name is the command's folder and name or its menu
// item's words (see cmake/GenerateCommandIds.cmake); beside it, the script's
// path or the menu item's place.
#pragma once

#ifdef RC_INVOKED
${defines}
#else
namespace kinovane::commandids {

${lines}
} // namespace kinovane::commandids
#endif
")

set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL header)
  file(WRITE "${OUTPUT}" "${header}")
endif()

# The map of the source tree: every area and the areas its libraries and
# programs may link and include. Dependencies run one way, from the program
# down to the interfaces; the README draws the same map.
#
# An area is a folder; a target belongs to the area of the longest listed
# folder that holds the CMakeLists.txt defining it. Test programs, benchmarks
# and the libraries of testsupport/ stand in for the program and may use any
# area; every other target may use its own area and the areas listed here.
# The configure step refuses a link that runs the wrong way, and
# scripts/check-layers.sh refuses an include that does (from the compiler's
# record of the headers each object read).

set(KINOVANE_LAYERS "")

# kinovane_layer(<area> [<area it may use>...]); ALL: any area.
macro(kinovane_layer area)
  list(APPEND KINOVANE_LAYERS ${area})
  set(KINOVANE_LAYER_USES_${area} ${ARGN})
endmacro()

set(below_model core/objectmodel core/xml core/math core/system core/com interfaces)

kinovane_layer(interfaces)
kinovane_layer(core/com interfaces)
kinovane_layer(core/math interfaces)
kinovane_layer(core/system core/com interfaces)
kinovane_layer(core/xml core/system core/com interfaces)
kinovane_layer(core/objectmodel core/xml core/system core/com interfaces)
kinovane_layer(components/comserver core/com interfaces)
# The plug-in SDK (sdk/kit, sdk/toolbase): what every plug-in and the program
# build on. It stands below the character model and the component libraries
# and knows the model only through its interfaces, so that the native file,
# the plug-ins and the program can all use it.
kinovane_layer(sdk components/comserver core/xml core/math core/system core/com interfaces)
kinovane_layer(core/model/blitter core/com interfaces)
kinovane_layer(core/model core/model/blitter ${below_model})
kinovane_layer(core/nativefile core/model core/model/blitter sdk ${below_model})
kinovane_layer(core/listeners core/model core/model/blitter ${below_model})
kinovane_layer(plugins sdk components/comserver core/model/blitter core/xml core/math core/system core/com interfaces)
kinovane_layer(renderers core/system core/com interfaces)
kinovane_layer(uikit core/xml core/system core/com interfaces)
kinovane_layer(components components/comserver uikit core/xml core/system core/com interfaces)

# The program's areas run one way too: the shell (start-up, the main frame,
# menus and keys) above the windows and dialogs, those above the tools and
# the animation editors, and those above the parts that know no other part of
# the program: the views, panes, editing commands, plug-in host, schema
# mirror and program services. app/schemas holds the built-in resources and
# the command IDs generated from them, for every one of them. A new folder of
# app/ gets a line here (and in the README); until then its targets lie in no
# area and the configure step says so.
set(below_app components components/comserver uikit renderers plugins sdk core/listeners core/nativefile core/model
    core/model/blitter ${below_model})
set(app_parts app/views app/panes app/commands app/pluginhost app/schemamirror app/services app/schemas)
kinovane_layer(app/schemas)
kinovane_layer(app/services app/schemas ${below_app})
kinovane_layer(app/schemamirror app/schemas ${below_app})
kinovane_layer(app/pluginhost app/schemas ${below_app})
kinovane_layer(app/commands app/schemas core/model core/model/blitter ${below_model})
kinovane_layer(app/panes app/schemas ${below_app})
kinovane_layer(app/views app/schemas ${below_app})
kinovane_layer(app/tools ${app_parts} ${below_app})
kinovane_layer(app/animeditors ${app_parts} ${below_app})
kinovane_layer(app/windows app/tools app/animeditors ${app_parts} ${below_app})
kinovane_layer(app/shell app/windows app/tools app/animeditors ${app_parts} ${below_app})
kinovane_layer(testsupport ALL)

# The area of a folder given relative to the top of the tree, or "" when no
# listed area holds it.
function(kinovane_area_of folder out)
  set(best "")
  foreach(area IN LISTS KINOVANE_LAYERS)
    string(LENGTH "${area}" length)
    string(LENGTH "${best}" best_length)
    if((folder STREQUAL area OR folder MATCHES "^${area}/") AND length GREATER best_length)
      set(best ${area})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

function(kinovane_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kinovane_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(kinovane_is_stand_in target out)
  get_target_property(test ${target} KINOVANE_TEST)
  get_target_property(area ${target} KINOVANE_AREA)
  if(test OR target MATCHES "_bench$" OR area STREQUAL "testsupport")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Checks every link of the project's own targets against the map and writes
# the production targets with their areas, and the map, into the build folder
# for scripts/check-layers.sh.
function(kinovane_check_layers)
  kinovane_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(problems "")
  set(record "")
  foreach(target IN LISTS targets)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    if(folder STREQUAL "" OR folder MATCHES "^\\.\\.")
      continue() # the build's own options, or outside the tree (GoogleTest)
    endif()
    kinovane_area_of("${folder}" area)
    if(area STREQUAL "")
      string(APPEND problems "  ${target} (${folder}) lies in no area of the map: add its folder to cmake/Layers.cmake and the README\n")
      continue()
    endif()
    set_target_properties(${target} PROPERTIES KINOVANE_AREA ${area})
  endforeach()
  foreach(target IN LISTS targets)
    get_target_property(area ${target} KINOVANE_AREA)
    if(NOT area)
      continue()
    endif()
    kinovane_is_stand_in(${target} stand_in)
    if(stand_in OR "ALL" IN_LIST KINOVANE_LAYER_USES_${area})
      continue()
    endif()
    string(APPEND record "${target} ${area}\n")
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
    set(used_targets ${links} ${interface_links})
    list(REMOVE_DUPLICATES used_targets)
    foreach(used IN LISTS used_targets)
      if(NOT TARGET ${used})
        continue()
      endif()
      get_target_property(used_area ${used} KINOVANE_AREA)
      if(NOT used_area OR used_area STREQUAL area OR used_area IN_LIST KINOVANE_LAYER_USES_${area})
        continue()
      endif()
      string(APPEND problems "  ${target} (${area}) links ${used} (${used_area})\n")
    endforeach()
  endforeach()
  if(problems)
    message(FATAL_ERROR "Links that run the wrong way (the map is in cmake/Layers.cmake):\n${problems}")
  endif()
  set(map "")
  foreach(area IN LISTS KINOVANE_LAYERS)
    list(JOIN KINOVANE_LAYER_USES_${area} " " uses)
    string(APPEND map "${area} ${uses}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/layers/areas.txt "${map}")
  file(WRITE ${CMAKE_BINARY_DIR}/layers/targets.txt "${record}")
endfunction()

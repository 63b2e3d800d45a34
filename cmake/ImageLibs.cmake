# FreeImage and the image libraries under it, built once per machine by
# scripts/imagelibs/build.sh (which scripts/setup.sh runs) into the cache.
# Targets link `kinovane_freeimage`.
set(imagelibs_dir ${CMAKE_CURRENT_LIST_DIR}/../scripts/imagelibs)
execute_process(COMMAND bash ${imagelibs_dir}/build.sh --prefix
  OUTPUT_VARIABLE imagelibs_prefix OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
# A new recipe names a new prefix: configure again when the recipe changes.
file(GLOB imagelibs_recipe ${imagelibs_dir}/* ${imagelibs_dir}/freeimage/*)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${imagelibs_recipe})
if(NOT EXISTS ${imagelibs_prefix}/complete)
  message(FATAL_ERROR "FreeImage is not built for this recipe yet (${imagelibs_prefix}): run scripts/setup.sh")
endif()

add_library(kinovane_freeimage INTERFACE)
target_include_directories(kinovane_freeimage SYSTEM INTERFACE ${imagelibs_prefix}/include)
target_compile_definitions(kinovane_freeimage INTERFACE FREEIMAGE_LIB)
set(imagelibs_libraries freeimage OpenEXRUtil-3_1 OpenEXR-3_1 OpenEXRCore-3_1 IlmThread-3_1 Iex-3_1 Imath-3_1
    openjp2 tiff png16 jpeg)
foreach(library ${imagelibs_libraries})
  target_link_libraries(kinovane_freeimage INTERFACE ${imagelibs_prefix}/lib/lib${library}.a)
endforeach()
target_link_libraries(kinovane_freeimage INTERFACE /usr/x86_64-w64-mingw32/lib/libz.a)

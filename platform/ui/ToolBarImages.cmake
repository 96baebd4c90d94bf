# Toolbar images made at build time: the two strips of a toolbar resource (16 x 15 and
# 32 x 32 per command, light grey transparent) composed from the owner's own SVG
# drawings and the icons of the freedesktop icon theme (Debian adwaita-icon-theme).
#
# suite_toolbar_images(<target> FUNCTION <qualified function> RESOURCE <id> SMALL <id>
#                      LARGE <id> LIST <file> GLYPHS <folder>)
# LIST holds "<command id> <picture name>" lines in strip order; a name is looked up as
# GLYPHS/<name>.svg, then in the theme. The owner calls `void <function>()` (declared in
# a header of its own) before its toolbars are made. The strips are kept as PNGs in the
# build folder, named after the target and resource.

set(SUITE_ICON_THEME /usr/share/icons/Adwaita CACHE PATH "Icon theme the toolbar images draw on")

function(suite_toolbar_images target)
  cmake_parse_arguments(TB "" "FUNCTION;RESOURCE;SMALL;LARGE;LIST;GLYPHS" "" ${ARGN})
  foreach(arg FUNCTION RESOURCE SMALL LARGE LIST GLYPHS)
    if(NOT TB_${arg})
      message(FATAL_ERROR "suite_toolbar_images(${target}): ${arg} missing")
    endif()
  endforeach()
  if(NOT IS_DIRECTORY ${SUITE_ICON_THEME})
    message(FATAL_ERROR "suite_toolbar_images: icon theme ${SUITE_ICON_THEME} missing (scripts/install-deps)")
  endif()
  set(stem ${CMAKE_CURRENT_BINARY_DIR}/${target}_toolbar_${TB_RESOURCE})
  file(GLOB glyphs CONFIGURE_DEPENDS ${TB_GLYPHS}/*.svg)
  add_custom_command(OUTPUT ${stem}.cpp ${stem}-16.png ${stem}-32.png
    COMMAND toolbar_strip ${stem}.cpp ${stem} ${TB_FUNCTION} ${TB_RESOURCE} ${TB_SMALL} ${TB_LARGE}
            ${TB_LIST} ${TB_GLYPHS} ${SUITE_ICON_THEME}
    DEPENDS toolbar_strip ${TB_LIST} ${glyphs}
    COMMENT "Toolbar images ${TB_RESOURCE} of ${target}" VERBATIM)
  target_sources(${target} PRIVATE ${stem}.cpp)
endfunction()

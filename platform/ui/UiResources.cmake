# User-interface resource scripts (dialogs, menus, accelerators, strings; see
# platform/ui/Resource.h) kept as text beside the sources of their owner.
#
# suite_ui_resources(<target> <qualified function> <file.rc>...): the owner reaches the
# scripts through `std::string_view <function>()`, declared in a header of its own, and
# hands them to platform::ui::LoadResourceScript at start-up.

function(suite_ui_resources target function)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_ui_resources.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DFUNCTION=${function} "-DFILES=${ARGN}"
            -P ${PROJECT_SOURCE_DIR}/platform/ui/EmbedText.cmake
    DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/platform/ui/EmbedText.cmake
    COMMENT "User-interface resources of ${target}" VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

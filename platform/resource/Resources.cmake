# Resources kept as text beside the sources of their owner, compiled into it.

# suite_string_table(<target> <qualified function> <file.strings>...): the owner reaches
# its table through `const platform::resource::StringTable& <function>()`, which it
# declares in a header of its own.
function(suite_string_table target function)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_strings.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND resgen strings ${out} ${function} ${ARGN}
    DEPENDS resgen ${ARGN}
    COMMENT "String table of ${target}" VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_link_libraries(${target} PUBLIC platform_resource)
endfunction()

# suite_version_record(<target> <file.version>): gives a program or shared library its
# version record.
function(suite_version_record target file)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND resgen version ${out} ${file}
    DEPENDS resgen ${file}
    COMMENT "Version record of ${target}" VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# Helpers that keep every library folder alike: sources are the .cpp files of the
# folder, tests are the .cpp files of its tests/ folder, one test program per folder.

# suite_library(NAME [SHARED] DIRS dir... [DEPS target...])
#
# A library that a shared library or a module links (directly or through another library)
# is SHARED itself, so that a process holds one copy of it whatever loads it: the program,
# the method editor it links and the component servers it loads with dlopen use the same
# window layer, registry, exception handling and method parameters. A static library inside
# a shared library was carried twice in such a process: its globals were constructed and
# destroyed once per copy (a double free at exit), and code of one copy met objects of the
# other. suite_check_static_links() enforces this. The other libraries stay static: a
# program then loads only the code it uses.
# No export macro is defined (DEFINE_SYMBOL), so the objects compile the same either way.
function(suite_library name)
  cmake_parse_arguments(ARG "SHARED" "" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  if(ARG_SHARED)
    add_library(${name} SHARED ${sources})
    set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# suite_tests(NAME DIR dir [DEPS target...]): builds NAME from dir/tests/*.cpp.
function(suite_tests name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${ARG_DIR}/tests/*.cpp)
  if(NOT test_sources)
    return()
  endif()
  add_executable(${name} ${test_sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} SuiteTestSupport GTest::gtest GTest::gmock GTest::gtest_main)
  # The tests keep the FFT planner's wisdom in a store of their own (hundreds of lengths
  # no program plans), not in the machine's store that the programs use.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    ENVIRONMENT_MODIFICATION "KORVANE_FFTW_WISDOM=set:${PROJECT_BINARY_DIR}/test-fftw-wisdom")
endfunction()

# suite_subdirectories(): adds every direct sub-folder that has a CMakeLists.txt, so
# that a new library folder joins the build by existing.
macro(suite_subdirectories)
  file(GLOB _suite_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _suite_children)
  foreach(_child IN LISTS _suite_children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND
       EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# Programs and the data files that must lie beside them (message libraries) go to one
# folder, the install layout's bin folder.
set(SUITE_BIN_DIR ${PROJECT_BINARY_DIR}/bin)
file(MAKE_DIRECTORY ${SUITE_BIN_DIR})
# The modules the programs load by path (the scale controls, the report components) and the
# shipped data lie where an install puts them, relative to the bin folder
# (../lib/korvane-lumetrik, ../share/korvane-lumetrik), so that a program started from
# build/bin finds what an installed one finds.
set(SUITE_LIB_DIR ${PROJECT_BINARY_DIR}/lib/korvane-lumetrik)
set(SUITE_SHARE_DIR ${PROJECT_BINARY_DIR}/share/korvane-lumetrik)
file(MAKE_DIRECTORY ${SUITE_LIB_DIR} ${SUITE_SHARE_DIR})

# suite_message_library(PROGRAM SOURCE): the message table SOURCE becomes the message
# library of PROGRAM in the bin folder, "<PROGRAM>MSG.DLL", as the error manager looks for
# it (the program's path plus "MSG.DLL"). It is data, read by the error manager, never
# loaded as code.
function(suite_message_library program source)
  set(out ${SUITE_BIN_DIR}/${program}MSG.DLL)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${out}
    DEPENDS ${source} VERBATIM)
  add_custom_target(${program}_message_library ALL DEPENDS ${out})
endfunction()

# suite_check_static_links(): stops the configuration when a shared library or a module
# of ours links one of our static libraries, directly or through another library. Its code
# would be carried twice in a process that holds that library beside the program or
# beside another library carrying the same code: such a library takes SHARED (see
# suite_library).
function(_suite_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    _suite_collect_targets(${child} child_targets)
    list(APPEND targets ${child_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(_suite_static_in target seen_var out)
  set(found)
  set(seen ${${seen_var}})
  get_target_property(type ${target} TYPE)
  set(links)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND links ${direct})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND links ${interface})
  endif()
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(NOT TARGET ${link} OR link IN_LIST seen)
      continue()
    endif()
    get_target_property(imported ${link} IMPORTED)
    if(imported)
      continue()
    endif()
    list(APPEND seen ${link})
    get_target_property(link_type ${link} TYPE)
    if(link_type STREQUAL "STATIC_LIBRARY")
      list(APPEND found ${link})
    elseif(link_type STREQUAL "SHARED_LIBRARY")
      continue() # a library of its own: its links are inside it, not in this one
    endif()
    _suite_static_in(${link} seen below)
    list(APPEND found ${below})
  endforeach()
  set(${seen_var} ${seen} PARENT_SCOPE)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(suite_check_static_links)
  _suite_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      set(seen)
      _suite_static_in(${target} seen statics)
      if(statics)
        list(REMOVE_DUPLICATES statics)
        message(FATAL_ERROR "${target} links the static libraries ${statics}: make them shared "
                            "(suite_library SHARED) so that a process holds one copy of their code")
      endif()
    endif()
  endforeach()
endfunction()

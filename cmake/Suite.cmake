# Helpers that keep every library folder alike: sources are the .cpp files of the
# folder, tests are the .cpp files of its tests/ folder, one test program per folder.

# suite_library(NAME DIRS dir... [DEPS target...])
function(suite_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  add_library(${name} STATIC ${sources})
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

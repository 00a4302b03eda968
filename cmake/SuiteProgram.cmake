# suite_program(NAME SOURCES <logic files> [TESTS <unit test files>])
#
# Builds the program NAME (an upper-case executable name) from main.cpp in the
# calling folder over a small static library of its logic, which the unit
# tests link directly. A lower-case link to the executable sits beside it in
# the build's bin folder and in the installation.
set(SUITE_PROGRAMS "" CACHE INTERNAL "")

function(suite_program name)
  cmake_parse_arguments(SP "" "" "SOURCES;TESTS" ${ARGN})
  string(TOLOWER ${name} lower)
  add_library(${lower}_logic STATIC ${SP_SOURCES})
  target_link_libraries(${lower}_logic PUBLIC gamebase)
  target_include_directories(${lower}_logic PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${lower}_logic)
  if(SUITE_STATIC_LINK)
    target_link_options(${name} PRIVATE -static)
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${name} ${lower}
    WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  install(TARGETS ${name} RUNTIME DESTINATION bin)
  install(CODE "execute_process(COMMAND \${CMAKE_COMMAND} -E create_symlink ${name} ${lower}
                WORKING_DIRECTORY \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin)")

  if(SP_TESTS)
    add_executable(${lower}_tests ${SP_TESTS})
    target_link_libraries(${lower}_tests PRIVATE ${lower}_logic GTest::gtest_main)
    gtest_discover_tests(${lower}_tests DISCOVERY_TIMEOUT 60)
  endif()
  set(SUITE_PROGRAMS ${SUITE_PROGRAMS} ${name} CACHE INTERNAL "")
endfunction()

# Every subsystem folder is one library: its sources are picked up by glob so
# that a new unit needs no edit of a shared list.
function(vorn_subsystem_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.qrc)
  add_library(vorn_${name} STATIC ${_src})
  target_include_directories(vorn_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  target_link_libraries(vorn_${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY VORN_LIBRARIES vorn_${name})
endfunction()

# One test program per folder under tests/, linked with every library so a test
# exercises exactly what ships.
function(vorn_test_folder name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h)
  if(NOT _src)
    return()
  endif()
  get_property(_libs GLOBAL PROPERTY VORN_LIBRARIES)
  add_executable(test_${name} ${_src})
  target_include_directories(test_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${name} ${CMAKE_CURRENT_SOURCE_DIR}/support)
  target_link_libraries(test_${name} PRIVATE vorn_testprocess vorn_testsupport ${_libs} Qt6::Test GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

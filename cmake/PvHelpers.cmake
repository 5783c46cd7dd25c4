# Small helpers for the repeated target boilerplate.

# pv_library(NAME [SHARED|STATIC] SOURCES ... LINKS ...)
# Sources default to every .cpp/.h in the calling folder.
function(pv_library name)
  cmake_parse_arguments(A "SHARED;STATIC" "" "SOURCES;LINKS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
      ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  endif()
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LINKS})
endfunction()

# pv_tests(FOLDER_TARGET_PREFIX LINKS ... [GUI])
# Every tst_*.cpp in the calling folder becomes one test executable.
# GUI tests run on Qt's offscreen platform, set here rather than in test code.
function(pv_tests prefix)
  cmake_parse_arguments(A "GUI" "" "LINKS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(t ${prefix}_${base})
    add_executable(${t} ${src})
    target_link_libraries(${t} PRIVATE ${A_LINKS} pvtestsupport GTest::gtest GTest::gmock Qt6::Test)
    add_test(NAME ${t} COMMAND ${t})
    set(env "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;PV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    set_tests_properties(${t} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  endforeach()
endfunction()

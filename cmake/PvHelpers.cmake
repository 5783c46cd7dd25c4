# Small helpers for the repeated target boilerplate.
include(GenerateExportHeader)

# pv_library(NAME [SHARED|STATIC] [HEADERS_IN_HOSTAPI] SOURCES ... [LINKS ...] [PRIVATE_LINKS ...])
# Sources are listed, never globbed, so that every file in a target is a decision.
# A shared library gets <name>_export.h with the macro <NAME>_EXPORT for what other targets call;
# symbols are hidden by default (CMAKE_CXX_VISIBILITY_PRESET), so only the marked ones are exported.
# LINKS are the targets the library's public headers need; everything else is PRIVATE_LINKS.
# HEADERS_IN_HOSTAPI: the public header is in hostapi/, so the library's own folder stays private.
function(pv_library name)
  cmake_parse_arguments(A "SHARED;STATIC;HEADERS_IN_HOSTAPI" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  if(NOT A_SOURCES)
    message(FATAL_ERROR "pv_library(${name}): SOURCES missing")
  endif()
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
    string(TOLOWER ${name} lower)
    generate_export_header(${name} EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/${lower}_export.h)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_BINARY_DIR})
    # Installed beside each other in the private library folder (cmake/PvInstall.cmake).
    set_property(GLOBAL APPEND PROPERTY PV_SHARED_LIBRARIES ${name})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  if(A_HEADERS_IN_HOSTAPI)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_link_libraries(${name} PUBLIC ${A_LINKS} PRIVATE ${A_PRIVATE_LINKS})
endfunction()

# pv_tests(PREFIX [GUI] LINKS ... TESTS base ...)
# Each listed base.cpp in the calling folder becomes the test executable PREFIX_base.
# GUI: the test's main makes a QApplication and the test runs on Qt's offscreen platform, set
# here rather than in test code. Without it the main makes a QCoreApplication and no platform is
# set, so a test of plain code also shows that the code runs without a display.
function(pv_tests prefix)
  cmake_parse_arguments(A "GUI" "" "LINKS;TESTS" ${ARGN})
  if(NOT A_TESTS)
    message(FATAL_ERROR "pv_tests(${prefix}): TESTS missing")
  endif()
  if(A_GUI)
    set(main pvtestmain_gui)
    set(env "QT_QPA_PLATFORM=offscreen")
  else()
    set(main pvtestmain)
    set(env "")
  endif()
  list(APPEND env "LC_ALL=C.UTF-8" "PV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  foreach(base ${A_TESTS})
    set(t ${prefix}_${base})
    add_executable(${t} ${base}.cpp)
    target_link_libraries(${t} PRIVATE ${main} ${A_LINKS} pvtestsupport GTest::gtest GTest::gmock Qt6::Test)
    add_test(NAME ${t} COMMAND ${t})
    set_tests_properties(${t} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  endforeach()
endfunction()

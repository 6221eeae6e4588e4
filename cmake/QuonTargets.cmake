# Shared flags and the helpers every folder uses to declare its target.

add_library(quon_warnings INTERFACE)
target_compile_options(quon_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
  -Wno-missing-field-initializers
  $<$<BOOL:${QUON_WERROR}>:-Werror>
  # GCC 12 reports std::function and std::regex internals as maybe-uninitialized at -O2, and
  # std::string concatenation as overlapping copies (restrict) at -O3: false alarms.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized -Wno-error=restrict>)

add_library(quon_sanitize INTERFACE)
if(QUON_SANITIZE)
  target_compile_options(quon_sanitize INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined)
  target_link_options(quon_sanitize INTERFACE -fsanitize=address,undefined)
endif()

# quon_sources(<var> <recurse> <excluded sub-folders>)
# The .cpp files of the calling folder; with <recurse>, of its sub-folders too, except those named.
function(quon_sources var recurse excluded)
  if(recurse)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(dir IN LISTS excluded)
      list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${dir}/")
    endforeach()
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  set(${var} ${srcs} PARENT_SCOPE)
endfunction()

# quon_library(<target> [RECURSE] [DEPS <targets>...])
# A static library from every .cpp of the calling folder (RECURSE: and of its sub-folders).
function(quon_library target)
  cmake_parse_arguments(Q "RECURSE" "" "DEPS" ${ARGN})
  quon_sources(srcs "${Q_RECURSE}" "")
  if(NOT srcs)
    # A folder whose sources are still to come: headers only.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${Q_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${Q_DEPS} PRIVATE quon_warnings quon_sanitize)
endfunction()

# quon_test(<name> LABEL <label> DEPS <targets>... [GUI] [RECURSE [EXCLUDE <sub-folders>...]])
# One GoogleTest executable from every .cpp of the calling folder (RECURSE: and of its sub-folders
# except those excluded); each test case becomes a CTest
# entry carrying the label. Tests run from the build's bin folder with the offscreen Qt platform.
# GUI: main() creates a QApplication first (tests of windows; run offscreen).
function(quon_test name)
  cmake_parse_arguments(Q "GUI;RECURSE" "LABEL" "DEPS;EXCLUDE" ${ARGN})
  quon_sources(srcs "${Q_RECURSE}" "${Q_EXCLUDE}")
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${Q_DEPS} quon_test_support GTest::gtest GTest::gmock
                        quon_warnings quon_sanitize)
  if(Q_GUI)
    target_link_libraries(${name} PRIVATE quon_gui_test_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${QUON_OUTPUT_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${Q_LABEL})
  # The discovery script flattens list-valued test properties (only the first variable of an
  # ENVIRONMENT list would reach the tests), so CTest sets the environment for the whole run.
  set(env_file ${CMAKE_BINARY_DIR}/QuonTestEnvironment.cmake)
  file(WRITE ${env_file} "set(ENV{QT_QPA_PLATFORM} offscreen)\n"
                         "set(ENV{QUON_SOURCE_DIR} \"${PROJECT_SOURCE_DIR}\")\n"
                         "set(ENV{QUON_BIN_DIR} \"${QUON_OUTPUT_DIR}\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()

# quon_test_resource_lock(<test target> <lock> [MATCHING <regex>])
# Every test case of the target (or those whose name matches) holds the named CTest resource lock:
# they run one at a time, and never beside other tests holding it (tests that share one sound
# server's sink or port).
function(quon_test_resource_lock target lock)
  cmake_parse_arguments(Q "" "MATCHING" "" ${ARGN})
  set(lock_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_${lock}_lock.cmake)
  file(WRITE ${lock_file}
       "foreach(test IN LISTS ${target}_TESTS)\n"
       "  if(\"\${test}\" MATCHES \"${Q_MATCHING}\")\n"
       "    set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_LOCK ${lock})\n"
       "  endif()\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${lock_file})
endfunction()

# Precompiled headers: most of the time a translation unit takes is spent
# parsing the standard library and GoogleTest again, the same text for each
# of several hundred sources. One precompiled header of them is made per kind
# of target and reused by every target of that kind:
#
#   ondeck_pch_library  libraries (-fPIC): the common standard headers
#   ondeck_pch_program  other programs (-fPIE): the same headers
#   ondeck_pch_test     test programs (-fPIE): the same headers and GoogleTest
#
# A precompiled header can only be used with the flags it was made with, and
# GCC refuses a mismatch (-Winvalid-pch, an error under -Werror), so a target
# reuses one only when its own compile options are those every target has
# (ondeck_warnings); any other target, such as a fuzz target with its own
# sanitizers, parses its headers itself. -DONDECK_PCH=OFF turns them off, to
# see that every source includes what it uses.
#
# Only the plain Debug build (scripts/test.sh, where the build time counts)
# uses them. Optimising, GCC 12 reports a false -Wstringop-overflow inside
# libstdc++'s string copies when the header comes precompiled, where the
# same text included plainly compiles clean. Sanitizer builds parse every
# header themselves, so that CI's second build still fails on a source that
# does not include what it uses.
option(ONDECK_PCH "Reuse precompiled common headers across targets" ON)

set(ONDECK_PCH_HEADERS
  <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <filesystem> <fstream>
  <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view> <thread>
  <vector>)

# Makes the donor target `name` of `kind` (library, program or test), whose
# only source is empty: its precompiled header is the one others reuse.
function(_ondeck_pch_donor name kind)
  set(source ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  set(content "// The source of the target whose precompiled header others reuse.\n")
  if(kind STREQUAL "program")
    # A program needs a main function; this one is never run.
    string(APPEND content "int main() { return 0; }\n")
  endif()
  # Written once with its final text: left as it is when that has not
  # changed, so a new configure rebuilds nothing.
  file(CONFIGURE OUTPUT ${source} CONTENT "${content}")
  set(headers ${ONDECK_PCH_HEADERS})
  if(kind STREQUAL "library")
    add_library(${name} OBJECT ${source})
  else()
    add_executable(${name} ${source})
    if(kind STREQUAL "test")
      target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
      list(PREPEND headers <gtest/gtest.h>)
    endif()
  endif()
  ondeck_warnings(${name})
  list(TRANSFORM headers REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# Every build-system target of `dir` and of the folders below it, in `out`.
function(_ondeck_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    _ondeck_targets_below(${child} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Gives every C++ target of the project that is built with the common flags
# the precompiled header of its kind. Called once, after every folder was added.
function(ondeck_use_precompiled_headers)
  if(NOT ONDECK_PCH OR NOT CMAKE_BUILD_TYPE STREQUAL "Debug" OR ONDECK_SANITIZE)
    return()
  endif()
  _ondeck_pch_donor(ondeck_pch_library library)
  _ondeck_pch_donor(ondeck_pch_program program)
  if(TARGET GTest::gtest)
    _ondeck_pch_donor(ondeck_pch_test test)
  endif()
  # The options ondeck_warnings gives, as a target's COMPILE_OPTIONS lists them.
  get_target_property(common_options ondeck_pch_library COMPILE_OPTIONS)
  _ondeck_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    if(target MATCHES "^ondeck_pch_")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_target_property(sources ${target} SOURCES)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT options STREQUAL common_options OR own OR reused)
      continue()
    endif()
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    if(NOT sources)
      continue()
    endif()
    if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
      set(donor ondeck_pch_library)
    elseif(type STREQUAL "EXECUTABLE")
      get_target_property(libs ${target} LINK_LIBRARIES)
      if(TARGET ondeck_pch_test AND "GTest::gtest" IN_LIST libs)
        set(donor ondeck_pch_test)
      else()
        set(donor ondeck_pch_program)
      endif()
    else()
      continue()
    endif()
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endforeach()
endfunction()

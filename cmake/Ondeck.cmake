# Build settings shared by every target of the project.

# Warnings are errors in our own code.
# GCC 12 reports -Wrestrict inside libstdc++'s own string concatenation at
# -O2 and above (a known false positive), so that one is left out there.
function(ondeck_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror -Wno-unused-parameter
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>
    $<$<CXX_COMPILER_ID:Clang>:-Wno-gnu-zero-variadic-macro-arguments>)
endfunction()

if(ONDECK_SANITIZE)
  string(REPLACE "," ";" _san_list "${ONDECK_SANITIZE}")
  foreach(_s IN LISTS _san_list)
    if(NOT _s MATCHES "^(address|undefined|thread|leak)$")
      message(FATAL_ERROR "unknown sanitizer '${_s}' (use address,undefined or thread)")
    endif()
  endforeach()
  add_compile_options(-fsanitize=${ONDECK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ONDECK_SANITIZE})
endif()

# A GoogleTest program, registered with CTest. Extra arguments are libraries.
# TEST_PREFIX goes before each of its tests' names in CTest.
function(ondeck_test name)
  cmake_parse_arguments(T "" "TEST_PREFIX" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  ondeck_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${T_TEST_PREFIX}"
    PROPERTIES TIMEOUT 120 ${T_PROPERTIES})
endfunction()

# One GoogleTest program per value of VALUES, named <PREFIX><value><SUFFIX>,
# running the same test source in each: a program per value where the value
# belongs to the whole process. The source is compiled once; each program
# adds a line that gives the value to the test as
#   extern const char <CONSTANT>[];
# and CTest names each program's tests "<value>.<test>", so that a failure
# says which value failed. Extra arguments are as for ondeck_test.
function(ondeck_test_each_value)
  cmake_parse_arguments(V "" "PREFIX;SUFFIX;SOURCE;CONSTANT" "VALUES;LIBS;PROPERTIES" ${ARGN})
  set(objects ${V_PREFIX}objects)
  add_library(${objects} OBJECT ${V_SOURCE})
  ondeck_warnings(${objects})
  target_link_libraries(${objects} PRIVATE ${V_LIBS} GTest::gtest GTest::gmock)
  foreach(value IN LISTS V_VALUES)
    set(name ${V_PREFIX}${value}${V_SUFFIX})
    set(value_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_value.cpp)
    file(CONFIGURE OUTPUT ${value_source} CONTENT
      "// The value that ${V_SOURCE} runs with in ${name}.\nextern const char ${V_CONSTANT}[];\nconst char ${V_CONSTANT}[] = \"${value}\";\n")
    ondeck_test(${name} SOURCES ${value_source} $<TARGET_OBJECTS:${objects}>
      TEST_PREFIX "${value}." LIBS ${V_LIBS} PROPERTIES ${V_PROPERTIES})
  endforeach()
endfunction()

# Adds every child folder of the current source folder that has a
# CMakeLists.txt. A macro, so each child is added in the caller's scope.
macro(ondeck_add_child_folders)
  file(GLOB _children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(_child ${_children})
    if(IS_DIRECTORY ${_child} AND EXISTS ${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# A generated header holding a text file as the character array NAME, for
# target: `#include "<header>"` finds it. NAMESPACE ns puts the array in ns.
function(ondeck_embed_text target file name header)
  cmake_parse_arguments(E "" "NAMESPACE" "" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${header})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/${file} -DOUT=${out} -DNAME=${name}
            -DNAMESPACE=${E_NAMESPACE}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/embedded)
endfunction()

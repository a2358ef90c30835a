# One function builds every component the same way: a static library from
# src/, public headers in include/, a GoogleTest binary from tests/ and one
# libFuzzer binary per file in fuzz/.

add_library(orvane_warnings INTERFACE)
target_compile_options(orvane_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough
  $<$<CXX_COMPILER_ID:Clang>:-Wthread-safety>
  # GCC pairs asio's sized delete of a coroutine frame with the frame's own new
  # only after inlining, and calls the pair mismatched (its bug 109224).
  $<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>
  $<$<BOOL:${ORVANE_WERROR}>:-Werror>)

if(ORVANE_SANITIZE)
  # Without the alignment and null checks: ASan already stops on a null
  # dereference, and their check records (6 MB per translation unit, 400 MB in
  # every test binary) filled the CI machine's disk and cost a fifth of each
  # compile.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=alignment,null
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ORVANE_TSAN)
  # -O1 is enough for ThreadSanitizer's reports and compiles a fifth faster than -O2.
  add_compile_options(-O1 -fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(ORVANE_FUZZ)
  # Every library gets coverage edges; only fuzz binaries get the libFuzzer main.
  # -O0: short smoke runs need coverage, not speed, and clang compiles this tree
  # in half the time it takes at -O1.
  add_compile_options(-O0 -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

macro(_orvane_test_binary exe files)
  if(NOT "${files}" STREQUAL "")
    add_executable(${exe} ${files})
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                               ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${target} ${C_PRIVATE_DEPS} ${C_TEST_DEPS}
                          orvane_testkit orvane_warnings GTest::gtest GTest::gmock GTest::gtest_main)
    # Test code gains nothing from -O2, which costs a third more compile time.
    # Under ASan, -O1 also compiles test code faster than -O0 and into a seventh of the size.
    target_compile_options(${exe} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>
                                          $<$<BOOL:${ORVANE_SANITIZE}>:-O1>)
    # At -O1 g++ 12 takes the moves of the std::optional, std::variant and
    # std::expected temporaries that test code builds for reads of members
    # never set, a false alarm; the libraries keep the warning.
    target_compile_options(${exe} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
    # Binaries named *_stress_tests also run under ThreadSanitizer (label "stress").
    set(_labels ${target})
    if("${exe}" MATCHES "_stress_tests$")
      set(_labels stress)
      set_property(GLOBAL APPEND PROPERTY ORVANE_STRESS_TESTS ${exe})
    endif()
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
                         PROPERTIES LABELS "${_labels}"
                         ENVIRONMENT "ORVANE_PEERS_DIR=${PROJECT_SOURCE_DIR}/tests/peers")
  endif()
endmacro()

function(orvane_component name)
  # EXCLUDE_SRC: folders under src/ that another library target of the
  # component builds.
  cmake_parse_arguments(C "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS;EXCLUDE_SRC" ${ARGN})
  string(REPLACE "-" "_" target ${name})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  foreach(dir ${C_EXCLUDE_SRC})
    list(FILTER srcs EXCLUDE REGEX "/src/${dir}/")
  endforeach()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                               PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${C_DEPS} PRIVATE ${C_PRIVATE_DEPS} orvane_warnings)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target} INTERFACE ${C_DEPS})
  endif()

  if(ORVANE_TESTS AND NOT ORVANE_FUZZ)
    # tests/*.cpp form <target>_tests; each subfolder tests/<x>/ forms its own
    # <target>_<x>_tests, so one area's tests build apart from the others.
    file(GLOB top_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    _orvane_test_binary(${target}_tests "${top_tests}")
    file(GLOB test_children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/tests/*)
    foreach(child ${test_children})
      if(IS_DIRECTORY ${child})
        get_filename_component(area ${child} NAME)
        file(GLOB_RECURSE area_tests CONFIGURE_DEPENDS ${child}/*.cpp)
        _orvane_test_binary(${target}_${area}_tests "${area_tests}")
      endif()
    endforeach()
  endif()

  if(ORVANE_FUZZ)
    file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
    foreach(f ${fuzzers})
      get_filename_component(stem ${f} NAME_WE)
      add_executable(fuzz_${stem} ${f})
      target_include_directories(fuzz_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
      target_link_libraries(fuzz_${stem} PRIVATE ${target} ${C_PRIVATE_DEPS})
      target_link_options(fuzz_${stem} PRIVATE -fsanitize=fuzzer)
      set_property(GLOBAL APPEND PROPERTY ORVANE_FUZZERS
                   "fuzz_${stem}|${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${stem}")
    endforeach()
  endif()
endfunction()

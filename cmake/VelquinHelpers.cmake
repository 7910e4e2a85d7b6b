# Shared build settings for every Velquin target.

function(velquin_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(VELQUIN_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    # GCC 12 reports -Wrestrict inside libstdc++'s std::string concatenation at -O3 (GCC bug 105329),
    # a false positive that would make every "a" + s + "b" fail the build.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
    # Resampling results must not depend on whether the compiler fuses multiply-adds.
    target_compile_options(${target} PRIVATE -ffp-contract=off)
endfunction()

# velquin_add_module(NAME SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library per module; headers are included as "module/file.hpp" from src/.
function(velquin_add_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    velquin_set_warnings(${name})
endfunction()

# velquin_add_test(NAME SOURCES ... LIBS ... [ENVIRONMENT VAR=value ...] [LABELS ...] [QT_OFFSCREEN])
# A GoogleTest executable whose cases are discovered by CTest when the tests run.
function(velquin_add_test name)
    cmake_parse_arguments(ARG "QT_OFFSCREEN" "" "SOURCES;LIBS;ENVIRONMENT;LABELS" ${ARGN})
    # The variables the tests need are baked into a small generated file (see tests/support/test_environment.inc):
    # discovered tests cannot carry a list of variables through CTest's environment property.
    set(env ${ARG_ENVIRONMENT})
    list(APPEND env "VELQUIN_BUILD_DIR=${CMAKE_BINARY_DIR}" "VELQUIN_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    # No test reaches the desktop's speech service by chance (the panel asks it for voices): libspeechd would start
    # one that outlives the test. The voice tests start a service of their own and clear this.
    list(APPEND env "SPEECHD_ADDRESS=unix_socket:/nonexistent/velquin-test-speechd.sock")
    if(ARG_QT_OFFSCREEN)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    list(JOIN env "|" env_joined)
    set(env_source "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cpp")
    file(CONFIGURE OUTPUT "${env_source}"
        CONTENT "#define VELQUIN_TEST_ENVIRONMENT \"@env_joined@\"\n#include \"support/test_environment.inc\"\n"
        @ONLY)
    add_executable(${name} ${ARG_SOURCES} "${env_source}")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} velquin_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    velquin_set_warnings(${name})
    set(labels ${ARG_LABELS})
    if(NOT labels)
        set(labels unit)
    endif()
    # Real programs on virtual displays run one at a time: side by side on two cores they have been seen to lose
    # their display, and each of them keeps both cores busy anyway.
    set(lock "")
    if("e2e" IN_LIST labels)
        set(lock RESOURCE_LOCK x11_display)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${labels}" TIMEOUT 300 ${lock})
endfunction()

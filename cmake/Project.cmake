# Warnings are errors everywhere; the sanitizer build adds ASan and UBSan to every target.
set(TAVO_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
# GCC 12 at -O3 reports std::string copies as overlapping (its bug 105329): not our fault.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND TAVO_WARNINGS -Wno-restrict)
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${TAVO_WARNINGS}>")
if(TAVO_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
# The fuzz build (fuzz/) instruments every library for coverage and the sanitizers, and links
# every program with the sanitizers: the packer and the sample generator run during the build.
if(TAVO_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# Leaks the sanitizer build should not report (libraries that keep process-wide state on purpose).
function(tavo_sanitizer_suppressions target)
    if(TAVO_SANITIZE OR TAVO_FUZZ)
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/leak_suppressions.cpp)
    endif()
endfunction()

# A library of ours: sources, public include root at the repository top, dependencies.
function(tavo_library name)
    cmake_parse_arguments(ARG "WINDOW_SYSTEM" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# A GoogleTest executable whose cases are registered with ctest one by one.
function(tavo_test name)
    cmake_parse_arguments(ARG "WINDOW_SYSTEM" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    tavo_sanitizer_suppressions(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        TAVO_BINARY_DIR="${PROJECT_BINARY_DIR}" TAVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    # A test of the command line gets the whole system's harness.
    set(harness ${ARG_LIBS})
    list(FILTER harness INCLUDE REGEX "^tavo_harness_")
    if("tavo_cli" IN_LIST ARG_LIBS AND NOT harness)
        target_link_libraries(${name} PRIVATE tavo_harness_export)
        set(harness tavo_harness_export)
    endif()
    # Tests through the harness load the scenes, which name the packed archives.
    if(TARGET content_archives AND harness)
        add_dependencies(${name} content_archives)
    endif()
    # Listed for the check that each test folder links only its level (tests/CMakeLists.txt).
    set_property(GLOBAL APPEND PROPERTY TAVO_TEST_TARGETS ${name})
    set(environment "")
    if(TAVO_SANITIZE AND ARG_WINDOW_SYSTEM)
        # The window system's libraries are loaded and unloaded at run time, so what they keep
        # for the whole process shows as leaks of unknown modules that no suppression can name;
        # these tests keep the address and undefined-behaviour checks, without the leak check.
        set(environment ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                         ${environment})
endfunction()

# Helpers that declare Tonvara's own targets with one set of flags.

# Warnings for our own code; JUCE's headers come in as system headers.
add_library(tonvara_warnings INTERFACE)
target_compile_options(tonvara_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align
    -Wunused -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough
    $<$<BOOL:${TONVARA_WERROR}>:-Werror>)

# tonvara_add_subsystem(<name> [DEPS <targets>...] [PCH <headers>...])
# One static library `tonvara_<name>` from every .cpp of the folder; sources include each other as
# "<folder>/<File>.h" from the project root.
function(tonvara_add_subsystem name)
    cmake_parse_arguments(ARG "" "" "DEPS;PCH" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_library(tonvara_${name} STATIC ${_sources})
    target_include_directories(tonvara_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(tonvara_${name} PUBLIC juce_modules ${ARG_DEPS} PRIVATE tonvara_warnings)
    if(ARG_PCH)
        target_precompile_headers(tonvara_${name} PRIVATE ${ARG_PCH})
    endif()
endfunction()

# tonvara_add_tests(<name> DEPS <targets>... [LABELS <labels>...])
# One GoogleTest binary `tonvara_<name>_tests` from every .cpp of the folder, linked with the shared
# test support (temporary HOME, message thread, helpers).
function(tonvara_add_tests name)
    cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_executable(tonvara_${name}_tests ${_sources})
    target_link_libraries(tonvara_${name}_tests PRIVATE tonvara_test_support ${ARG_DEPS} tonvara_warnings)
    gtest_discover_tests(tonvara_${name}_tests
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${name};${ARG_LABELS}" TIMEOUT 120)
endfunction()

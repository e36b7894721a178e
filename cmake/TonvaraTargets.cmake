# Helpers that declare Tonvara's own targets with one set of flags.

# Warnings for our own code; JUCE's headers come in as system headers.
add_library(tonvara_warnings INTERFACE)
target_compile_options(tonvara_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align
    -Wunused -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough
    $<$<BOOL:${TONVARA_WERROR}>:-Werror>
    # GCC 12 reports std::vector::insert of small vectors as out of bounds at -O3 (false positive).
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<CONFIG:Release>>:-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread>)

# Keeps the targets that exist (a subsystem folder may still be empty); other names, such as
# imported targets, must exist too.
function(tonvara_existing_targets out)
    set(_kept)
    foreach(dep IN LISTS ARGN)
        if(TARGET ${dep} OR NOT dep MATCHES "^tonvara_")
            list(APPEND _kept ${dep})
        endif()
    endforeach()
    set(${out} ${_kept} PARENT_SCOPE)
endfunction()

# tonvara_add_subsystem(<name> [DEPS <targets>...] [PCH <headers>...])
# One static library `tonvara_<name>` from every .cpp of the folder; sources include each other as
# "<folder>/<File>.h" from the project root.
function(tonvara_add_subsystem name)
    cmake_parse_arguments(ARG "" "" "DEPS;PCH" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    if(NOT _sources MATCHES "\\.cpp")
        return() # a folder whose first sources have not landed yet
    endif()
    add_library(tonvara_${name} STATIC ${_sources})
    target_include_directories(tonvara_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    tonvara_existing_targets(_deps ${ARG_DEPS})
    target_link_libraries(tonvara_${name} PUBLIC juce_modules ${_deps} PRIVATE tonvara_warnings)
    if(ARG_PCH)
        target_precompile_headers(tonvara_${name} PRIVATE ${ARG_PCH})
    endif()
endfunction()

# tonvara_add_tests(<name> DEPS <targets>... [LABELS <label>])
# The label defaults to the suite name; the ThreadSanitizer step runs the suites labelled "tsan".
# One GoogleTest binary `tonvara_<name>_tests` from every .cpp of the folder, linked with the shared
# test support (temporary HOME, message thread, helpers).
function(tonvara_add_tests name)
    cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    if(NOT _sources MATCHES "\\.cpp")
        return()
    endif()
    tonvara_existing_targets(_deps ${ARG_DEPS})
    add_executable(tonvara_${name}_tests ${_sources})
    target_link_libraries(tonvara_${name}_tests PRIVATE tonvara_test_support ${_deps} tonvara_warnings)
    # gtest_discover_tests cannot carry a list-valued property: one label per suite.
    set(_labels ${name})
    if(ARG_LABELS)
        list(GET ARG_LABELS 0 _labels)
    endif()
    gtest_discover_tests(tonvara_${name}_tests
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${_labels}" TIMEOUT 120)
endfunction()

# Helpers that declare Tonvara's own targets with one set of flags.

# Warnings for our own code; JUCE's headers come in as system headers.
add_library(tonvara_warnings INTERFACE)
target_compile_options(tonvara_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align
    -Wunused -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough
    $<$<BOOL:${TONVARA_WERROR}>:-Werror>
    # GCC 12 reports std::vector::insert of small vectors as out of bounds, and inlined vector and
    # string copies as null dereferences or overlapping copies, at -O3 (false positives).
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<CONFIG:Release>>:-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-null-dereference -Wno-restrict>)

# Every dependency named tonvara_* must already be declared (the folders are added in floor order):
# a misspelt or missing one stops the configure step instead of being dropped.
function(tonvara_require_targets)
    foreach(dep IN LISTS ARGN)
        if(dep MATCHES "^tonvara_" AND NOT TARGET ${dep})
            message(FATAL_ERROR "unknown dependency ${dep} (declared in a higher floor, misspelt or missing)")
        endif()
    endforeach()
endfunction()

# tonvara_add_subsystem(<name> [DEPS <targets>...] [PCH <headers>...])
# One static library `tonvara_<name>` from every .cpp of the folder; sources include each other as
# "<folder>/<File>.h" from the project root.
function(tonvara_add_subsystem name)
    cmake_parse_arguments(ARG "" "" "DEPS;PCH" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    tonvara_require_targets(${ARG_DEPS})
    if(NOT _sources MATCHES "\\.cpp")
        # Headers only (or nothing yet): the floor still exists for its dependants.
        add_library(tonvara_${name} INTERFACE)
        target_include_directories(tonvara_${name} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(tonvara_${name} INTERFACE juce_modules ${ARG_DEPS})
        return()
    endif()
    add_library(tonvara_${name} STATIC ${_sources})
    target_include_directories(tonvara_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(tonvara_${name} PUBLIC juce_modules ${ARG_DEPS} PRIVATE tonvara_warnings)
    if(ARG_PCH)
        target_precompile_headers(tonvara_${name} PRIVATE ${ARG_PCH})
    endif()
endfunction()

# tonvara_add_tests(<name> DEPS <targets>... [LABELS <label>] [GUI])
# The label defaults to the suite name; the ThreadSanitizer step runs the suites labelled "tsan".
# One GoogleTest binary `tonvara_<name>_tests` from every .cpp of the folder, linked with the shared
# test support (temporary HOME, message thread, helpers). GUI suites also get the X error handler,
# the application's settings object and the pixel probes of tests/guisupport.
function(tonvara_add_tests name)
    cmake_parse_arguments(ARG "GUI" "" "DEPS;LABELS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    tonvara_require_targets(${ARG_DEPS})
    if(ARG_GUI)
        file(GLOB _gui_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/guisupport/*.cpp"
                                                 "${PROJECT_SOURCE_DIR}/tests/guisupport/*.h")
        list(APPEND _sources ${_gui_sources})
    endif()
    add_executable(tonvara_${name}_tests ${_sources})
    target_link_libraries(tonvara_${name}_tests PRIVATE tonvara_test_support ${ARG_DEPS} tonvara_warnings)
    if(ARG_GUI)
        find_package(X11 REQUIRED)
        target_link_libraries(tonvara_${name}_tests PRIVATE X11::X11)
    endif()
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

# tonvara_copy_resources(<target>): the bundle resources (translation table, documents, the
# reference guides made at build time) in a "resources" folder beside the target's binary,
# refreshed at every build of the target (also when the binary itself is up to date).
function(tonvara_copy_resources target)
    add_custom_target(${target}_resources
        COMMAND ${CMAKE_COMMAND} -E copy_directory "${PROJECT_SOURCE_DIR}/resources"
                "$<TARGET_FILE_DIR:${target}>/resources"
        COMMAND ${CMAKE_COMMAND} -E copy_directory "${TONVARA_GUIDES_DIR}"
                "$<TARGET_FILE_DIR:${target}>/resources/documentation"
        VERBATIM)
    add_dependencies(${target}_resources tonvara_reference_guides)
    add_dependencies(${target} ${target}_resources)
endfunction()

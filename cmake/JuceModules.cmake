# JUCE from Debian's juce-modules-source, compiled once into one static library with one set of
# defines. Module targets are linked PRIVATE so consumers do not recompile the module sources; their
# definitions and include folder are re-exported on the INTERFACE.
find_package(JUCE CONFIG REQUIRED)
include(JuceIdleWindow) # the Linux window's repaint timer, idle while nothing is painted
find_package(ZLIB REQUIRED)

add_library(juce_modules STATIC)
target_link_libraries(juce_modules
    PRIVATE juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
            juce::juce_gui_basics juce::juce_gui_extra juce::juce_audio_basics juce::juce_audio_devices
            juce::pkgconfig_JUCE_CURL_LINUX_DEPS juce::pkgconfig_JUCE_BROWSER_LINUX_DEPS
            juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    PUBLIC  ZLIB::ZLIB juce::juce_recommended_config_flags)
target_compile_definitions(juce_modules
    PUBLIC JUCE_STANDALONE_APPLICATION=1 JUCE_WEB_BROWSER=1 JUCE_USE_CURL=1 JUCE_MODAL_LOOPS_PERMITTED=1
           JUCE_STRICT_REFCOUNTEDPOINTER=1 JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_REPORT_APP_USAGE=0
    INTERFACE $<TARGET_GENEX_EVAL:juce_modules,$<TARGET_PROPERTY:juce_modules,COMPILE_DEFINITIONS>>)
target_include_directories(juce_modules SYSTEM INTERFACE "${JUCE_MODULES_DIR}")
# JUCE's own code is not ours to warn about (GCC 12 false positives among them).
target_compile_options(juce_modules PRIVATE -w)

# JUCE 7.0.5's Linux window runs a timer at the display's refresh rate (100 Hz where the display
# reports none) for as long as the window exists, only to hand deferred repaints to X: a window left
# alone wakes the process a hundred times a second, most of an idle application's cost. juce_gui_basics
# is compiled from a copy in the build folder in which that timer slows to once a second while
# nothing is to be painted (no repaint pending, none waiting for X, the backing image released 3 s
# after the last paint, no vblank listener); a repaint brings it back to the display's rate at once,
# and a listener added meanwhile at the next slow tick. Only the module's source file differs: the
# headers everyone includes stay Debian's.
#
# Should the installed JUCE not hold the expected code, the module is built as installed (with a
# warning): everything works, only the idle cost stays.

function(_tonvara_patch_idle_window)
    set(module "${JUCE_MODULES_DIR}/juce_gui_basics")
    set(windowing "native/juce_linux_Windowing.cpp")
    if(NOT TARGET juce_gui_basics OR NOT EXISTS "${module}/${windowing}")
        return()
    endif()
    file(READ "${module}/${windowing}" text)
    string(REPLACE "\r\n" "\n" text "${text}") # the file has Windows line ends

    # Each edit: the installed code, then ours (bracket arguments: the code holds semicolons, so no lists).
    set(installed_0 [[
    void repaint (const Rectangle<int>& area) override
    {
        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
    }
]])
    set(ours_0 [[
    void repaint (const Rectangle<int>& area) override
    {
        if (repainter != nullptr)
        {
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
            if (vBlankIdle)
                updateVBlankTimer();
        }
    }
]])
    set(installed_1 [[
        void dispatchDeferredRepaints()
        {
            XWindowSystem::getInstance()->processPendingPaintsForWindow (peer.windowH);

            if (XWindowSystem::getInstance()->getNumPaintsPendingForWindow (peer.windowH) > 0)
                return;

            if (! regionsNeedingRepaint.isEmpty())
                performAnyPendingRepaintsNow();
            else if (Time::getApproximateMillisecondCounter() > lastTimeImageUsed + 3000)
                image = Image();
        }
]])
    set(ours_1 [[
        // Returns whether anything is left for the following ticks.
        bool dispatchDeferredRepaints()
        {
            XWindowSystem::getInstance()->processPendingPaintsForWindow (peer.windowH);

            if (XWindowSystem::getInstance()->getNumPaintsPendingForWindow (peer.windowH) > 0)
                return true;

            if (! regionsNeedingRepaint.isEmpty())
                performAnyPendingRepaintsNow();
            else if (Time::getApproximateMillisecondCounter() > lastTimeImageUsed + 3000)
                image = Image();

            return ! regionsNeedingRepaint.isEmpty() || image.isValid();
        }
]])
    set(installed_2 [[
        vBlankListeners.call ([] (auto& l) { l.onVBlank(); });

        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();
    }
]])
    set(ours_2 [[
        vBlankListeners.call ([] (auto& l) { l.onVBlank(); });

        const bool pending = repainter != nullptr && repainter->dispatchDeferredRepaints();

        if (pending || ! vBlankListeners.isEmpty())
        {
            if (vBlankIdle)
                updateVBlankTimer();
        }
        else if (! vBlankIdle)
        {
            vBlankIdle = true;
            vBlankManager.startTimer (idleVBlankIntervalMs);
        }
    }
]])
    set(installed_3 [[
            if (vBlankManager.getTimerInterval() != frequencyToUse)
                vBlankManager.startTimerHz (frequencyToUse);
        }
    }
]])
    set(ours_3 [[
            if (vBlankIdle || vBlankManager.getTimerInterval() != frequencyToUse)
                vBlankManager.startTimerHz (frequencyToUse);

            vBlankIdle = false;
        }
    }
]])
    set(installed_4 [[
    LinuxVBlankManager vBlankManager { [this]() { onVBlank(); } };
]])
    set(ours_4 [[
    LinuxVBlankManager vBlankManager { [this]() { onVBlank(); } };
    static constexpr int idleVBlankIntervalMs = 1000;
    bool vBlankIdle = false; // the timer runs at idleVBlankIntervalMs
]])

    foreach(k RANGE 4)
        string(FIND "${text}" "${installed_${k}}" at)
        if(at EQUAL -1)
            message(WARNING "JUCE's Linux window code is not the expected one: juce_gui_basics is built as "
                            "installed, and an idle window wakes the process at the display's refresh rate")
            return()
        endif()
        string(REPLACE "${installed_${k}}" "${ours_${k}}" text "${text}")
    endforeach()

    # The copy: the module's files as installed (copied again only when they change), the one file ours.
    set(copy "${CMAKE_BINARY_DIR}/juce_idle_window")
    file(COPY "${module}" DESTINATION "${copy}" PATTERN "juce_linux_Windowing.cpp" EXCLUDE)
    file(WRITE "${copy}/juce_linux_Windowing.cpp.new" "${text}")
    file(COPY_FILE "${copy}/juce_linux_Windowing.cpp.new" "${copy}/juce_gui_basics/${windowing}" ONLY_IF_DIFFERENT)
    file(REMOVE "${copy}/juce_linux_Windowing.cpp.new")

    get_target_property(sources juce_gui_basics INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${module}/" "${copy}/juce_gui_basics/")
    set_property(TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES "${sources}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${module}/${windowing}")
endfunction()

_tonvara_patch_idle_window()

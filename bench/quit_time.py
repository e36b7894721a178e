#!/usr/bin/env python3
"""How long a quit takes: the application on the simulated pedal, on an X display of its own, with an
unsaved edit on the Editor page (a knob turned with the mouse), is sent Ctrl+Q; the run reports how
long after the key the window left the screen and the process ended. Reports, asserts nothing.

    bench/quit_time.py [path/to/Tonvara] [tries] [rseries|tmx4]

The defaults are the release build (build/release/app/Tonvara), 5 tries and the R Series. Each try
starts the application afresh with a home folder of its own (tests/app/e2e_window.py's session).
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "app"))

import e2e_window  # noqa: E402  (the session of the end-to-end tests)

EXIT_BOUND = 30  # a quit that takes longer is reported as hanging


def window_shown(session):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^VORN Tonvara$"],
                           env=session.x_environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return found.returncode == 0


def one_try(binary, model):
    artefacts = os.path.join(tempfile.gettempdir(), "tonvara-quit-time")  # the evidence of a failed try
    with e2e_window.Session(binary, model, artefacts) as session:
        e2e_window.turn_a_knob(session)
        # The knob's drag gave the window the keyboard focus.
        start = time.monotonic()
        session.xdotool("key", "ctrl+q")
        window_gone = None
        while session.app.poll() is None and time.monotonic() - start < EXIT_BOUND:
            if window_gone is None and not window_shown(session):
                window_gone = time.monotonic() - start
            time.sleep(0.005)
        ended = time.monotonic() - start if session.app.poll() is not None else None
        if window_gone is None:
            window_gone = ended
        return window_gone, ended, session.app.returncode


def main(argv):
    binary = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(ROOT, "build", "release", "app", "Tonvara"))
    tries = int(argv[2]) if len(argv) > 2 else 5
    model = argv[3] if len(argv) > 3 else "rseries"
    print(f"quit time of {binary} ({model}, {tries} tries; an unsaved knob edit on the Editor page, then Ctrl+Q)")
    ends = []
    for n in range(1, tries + 1):
        try:
            gone, ended, status = one_try(binary, model)
        except (e2e_window.Failure, subprocess.CalledProcessError) as failure:
            print(f"try {n}: the edit before the quit failed: {failure}")
            continue
        if ended is None:
            print(f"try {n}: the process still ran {EXIT_BOUND} s after the key")
            continue
        ends.append(ended)
        print(f"try {n}: window gone after {gone * 1000:.0f} ms, process ended after {ended * 1000:.0f} ms (status {status})")
    if ends:
        print(f"process end: median {statistics.median(ends) * 1000:.0f} ms, longest {max(ends) * 1000:.0f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""One copy of the application per settings folder, with the binary itself (on the X display of the
test run).

    app_instance_e2e.py <Tonvara binary> [artefact folder]

A copy runs with home folder A. A second start with A tells on standard error that Tonvara is already
running and ends with its own status: at once when scripted (--screenshot), else once its notice is
closed (here by an interrupt while the notice shows); the running copy is asked to come forward. A start with home folder B runs beside it to the end. Once the first copy has been killed,
a start with A runs again: the killed copy left no lock behind.

Every wait is a bound against a hang, never the condition tested.
"""

import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ALREADY_RUNNING = 3  # TonvaraApplication::alreadyRunningExitCode
START_BOUND = 120    # a sanitizer build on a busy machine
RUN_BOUND = 120


class Failure(Exception):
    pass


def make_home(root, name):
    home = os.path.join(root, name)
    settings = os.path.join(home, ".config", "VORN Tonvara")
    os.makedirs(settings)
    os.makedirs(os.path.join(home, "Documents"))
    # No request leaves the machine: the server is a local port that refuses connections.
    with open(os.path.join(settings, "VORN Tonvara.settings"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                '  <VALUE name="serverAddress" val="http://127.0.0.1:9"/>\n</PROPERTIES>\n')
    return home


def environment(home):
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))


def settings_file(home, name):
    return os.path.join(home, ".config", "VORN Tonvara", name)


def lock_is_held(home):
    try:
        fd = os.open(settings_file(home, "VORN Tonvara.lock"), os.O_RDWR)
    except OSError:
        return False
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return False
    except BlockingIOError:
        return True
    finally:
        os.close(fd)


def wait_for(what, condition, bound):
    deadline = time.monotonic() + bound
    while not condition():
        if time.monotonic() > deadline:
            raise Failure(f"{what}: not within {bound} s")
        time.sleep(0.1)


def windows_named_tonvara():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^VORN Tonvara$"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return len(found.stdout.split())


def start(binary, home, log, *options):
    return subprocess.Popen([binary, "--debug-log", *options], env=environment(home), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=open(log, "w"))


def finish(process, what):
    try:
        return process.wait(timeout=RUN_BOUND)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise Failure(f"{what} did not end within {RUN_BOUND} s")


def text_of(path):
    with open(path, errors="replace") as f:
        return f.read()


def run(binary, work):
    home_a, home_b = make_home(work, "a"), make_home(work, "b")
    log = lambda name: os.path.join(work, name + ".log")
    first = start(binary, home_a, log("first"))
    try:
        wait_for("the first copy holding its settings folder and listening for requests",
                 lambda: first.poll() is None and lock_is_held(home_a)
                 and os.path.exists(settings_file(home_a, "VORN Tonvara.raise")), START_BOUND)
        if first.poll() is not None:
            raise Failure(f"the first copy ended (status {first.returncode})")

        picture = os.path.join(work, "second.png")
        second = start(binary, home_a, log("second"), f"--screenshot={picture}")
        status = finish(second, "a scripted second start with the same settings")
        if status != ALREADY_RUNNING:
            raise Failure(f"a scripted second start ended with status {status}, not {ALREADY_RUNNING}")
        if "already running" not in text_of(log("second")):
            raise Failure("a second start did not say that Tonvara is already running")
        if os.path.exists(picture):
            raise Failure("a second start showed a window of its own")
        wait_for("the running copy hearing the request to come forward",
                 lambda: "Asked to come forward by another start" in text_of(log("first")), RUN_BOUND)

        shown_before = windows_named_tonvara()
        third = start(binary, home_a, log("third"))
        wait_for("the notice of a second start that is not scripted",
                 lambda: third.poll() is not None or windows_named_tonvara() > shown_before, START_BOUND)
        if third.poll() is not None:
            raise Failure(f"a second start that is not scripted ended (status {third.returncode}) without its notice")
        third.send_signal(signal.SIGINT)  # ends it while the notice shows
        status = finish(third, "a second start showing its notice")
        if status != ALREADY_RUNNING or "already running" not in text_of(log("third")):
            raise Failure(f"a second start with its notice ended with status {status}, and said: {text_of(log('third'))[-400:]}")

        beside = start(binary, home_b, log("beside"), f"--screenshot={os.path.join(work, 'beside.png')}")
        status = finish(beside, "a start with other settings")
        if status != 0:
            raise Failure(f"a start with other settings did not run beside the first (status {status}):\n"
                          f"{text_of(log('beside'))[-800:]}")
        if first.poll() is not None:
            raise Failure(f"the first copy ended (status {first.returncode})")
    finally:
        if first.poll() is None:
            first.kill()
        first.wait()

    again = start(binary, home_a, log("again"), f"--screenshot={os.path.join(work, 'again.png')}")
    status = finish(again, "a start after the first copy was killed")
    if status != 0:
        raise Failure(f"a start after the first copy was killed ended with status {status}:\n{text_of(log('again'))[-800:]}")
    print("one copy per settings folder: a second start says so and ends, another folder runs beside it, "
          "a killed copy leaves no lock")


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    if "DISPLAY" not in os.environ or shutil.which("xdotool") is None:
        print("needs an X display and xdotool", file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="tonvara-instance-")
    try:
        run(os.path.abspath(argv[1]), work)
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        if len(argv) == 3:
            shutil.rmtree(argv[2], ignore_errors=True)
            shutil.copytree(work, argv[2], ignore=shutil.ignore_patterns("a", "b"))
            print(f"logs: {argv[2]}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""End-to-end checks through the application's real window.

Starts the application binary against a simulated pedal on an X display of its own (Xvfb), drives
its window with real mouse events (xdotool) and checks what the pedal then holds and what named
places of the picture show (ImageMagick's `import`). Where things are and what the pedal holds come
from the report the application keeps with --rig-report (app/RigReport.h, app/WindowPlaces.h).

    e2e_window.py <Tonvara binary> <rseries|tmx4> <knob|switch|clip|tuner> [artefact folder]

    knob    drag an effect knob: the pedal's edit buffer holds the value the knob sends, and the
            knob's place and the display window of the face show the change
    switch  click an effect's foot switch: the pedal's edit buffer has the unit switched, and the
            lamp's place changes
    clip    cut one effect of the patch as a clip, select another patch in the list and drag the
            clip from the clipboard onto the effect strip: the pedal's edit buffer of the second
            patch holds the clip's effect before its own
    tuner   click TUNER: the pedal reports the tuner on, the tuner shows, and two pictures of its
            place a moment apart differ

Every wait is a bound against a hang: the run polls for the state it needs and fails with what it
saw when the bound passes. The pictures of the places compared are left in the artefact folder.
"""

import json
import os
import random
import secrets
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SCREEN = (1600, 1000)
EDITOR_TAB = 2

# Bounds, generous for a sanitizer build on a busy machine.
START_BOUND = 240   # the window, the connection (5 s after the ports appear) and the editor page
PEDAL_BOUND = 60    # the pedal's answer to an edit
PICTURE_BOUND = 20  # the window's repaint after the pedal answered
# Once the editor is entered on the pedal, the selection of the patch being edited is still on its
# way to the page (a rebuild, which ends any tool): the page counts as settled once its report has
# not changed for this long.
SETTLE_SECONDS = 3

# EffectPedalComponent flags of views that show no turnable effect (empty, overflow, missing,
# restricted) or a view of their own (tempo unit, looper).
UNAVAILABLE = 1 | 4 | 8 | 16 | 512
OWN_VIEW = 32 | 128
# EffectOverviewComponent item flags.
ITEM_WIDE, ITEM_INACTIVE, ITEM_BYPASS = 2, 4, 16
STRIP_SELECT_RANGE = 3


class Failure(Exception):
    pass


class Session:
    """The application on a display of its own, with a home folder of its own."""

    def __init__(self, binary, model, artefacts):
        self.binary, self.model, self.artefacts = binary, model, artefacts
        self.work = tempfile.mkdtemp(prefix="tonvara-e2e-")
        self.home = os.path.join(self.work, "home")
        self.report_file = os.path.join(self.work, "rig.json")
        self.log_file = os.path.join(self.work, "log.txt")
        self.xvfb = self.app = None
        self.display = None
        self.x_environment = None
        self.last_report = None

    def __enter__(self):
        for tool in ("Xvfb", "xauth", "xdotool", "import", "convert"):
            if shutil.which(tool) is None:
                raise Failure(f"{tool} is missing (scripts/install-deps.sh installs it)")
        os.makedirs(self.artefacts, exist_ok=True)
        self.start_display()
        self.start_application()
        return self

    def start_display(self):
        """An X server of its own that only clients with its cookie reach, on a free display number
        outside the ranges the usual tools pick (xvfb-run from 99, Xvfb -displayfd from 0)."""
        authority = os.path.join(self.work, "Xauthority")
        open(authority, "w").close()
        cookie = secrets.token_hex(16)
        for _ in range(20):
            number = random.randrange(1000, 30000)
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            subprocess.run(["xauth", "-f", authority, "add", f":{number}", "MIT-MAGIC-COOKIE-1", cookie], check=True)
            read_end, write_end = os.pipe()
            xvfb = subprocess.Popen(
                ["Xvfb", f":{number}", "-auth", authority, "-displayfd", str(write_end),
                 "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "xvfb.log"), "a"))
            os.close(write_end)
            answer = b""
            deadline = time.monotonic() + 30
            while not answer.endswith(b"\n") and xvfb.poll() is None and time.monotonic() < deadline:
                if select.select([read_end], [], [], 0.5)[0]:
                    chunk = os.read(read_end, 16)
                    if not chunk:
                        break
                    answer += chunk
            os.close(read_end)
            if answer.strip() == str(number).encode() and xvfb.poll() is None:
                self.xvfb, self.display = xvfb, f":{number}"
                self.x_environment = dict(os.environ, DISPLAY=self.display, XAUTHORITY=authority)
                return
            if xvfb.poll() is None:
                xvfb.kill()
            xvfb.wait()
        raise Failure("Xvfb did not start on any of the display numbers tried")

    def start_application(self):
        settings = os.path.join(self.home, ".config", "VORN Tonvara")
        os.makedirs(settings)
        os.makedirs(os.path.join(self.home, "Documents"))
        # No request leaves the machine: the simulated rig points the server at its local fixture server.
        with open(os.path.join(settings, "VORN Tonvara.settings"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                    '  <VALUE name="serverAddress" val="http://127.0.0.1:9"/>\n</PROPERTIES>\n')
        env = dict(self.x_environment, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   no_proxy="127.0.0.1,localhost", NO_PROXY="127.0.0.1,localhost")
        self.app = subprocess.Popen(
            [self.binary, "--debug-log", f"--simulated-pedal={self.model}", "--page=editor",
             f"--rig-report={self.report_file}"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(self.log_file, "w"))

    def __exit__(self, kind, value, trace):
        if kind is not None:
            self.keep_evidence()
        for process in (self.app, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.work, ignore_errors=True)
        return False

    def keep_evidence(self):
        try:
            if self.app is not None and self.app.poll() is None:
                self.save_screen("failure-screen.png")
            if self.last_report is not None:
                with open(os.path.join(self.artefacts, "failure-report.json"), "w") as f:
                    json.dump(self.last_report, f, indent=1)
            shutil.copy(self.log_file, os.path.join(self.artefacts, "application-log.txt"))
            with open(os.path.join(self.artefacts, "session.txt"), "w") as f:
                f.write(f"display {self.display}\napplication {self.binary} --simulated-pedal={self.model}\n")
        except (OSError, subprocess.SubprocessError):
            pass

    def log_tail(self, lines=40):
        """The sanitizer's report when there is one, else the last lines (without X's atom noise)."""
        try:
            with open(self.log_file, errors="replace") as f:
                text = [l.rstrip() for l in f if "BadAtom" not in l]
        except OSError:
            return ""
        start = next((i for i, l in enumerate(text) if "ERROR: AddressSanitizer" in l or "runtime error:" in l), None)
        return "\n".join(text[start:start + lines] if start is not None else text[-lines:])

    # ---- The report ---------------------------------------------------------------------------

    def report(self):
        if self.app.poll() is not None:
            raise Failure(f"the application ended (status {self.app.returncode}):\n{self.log_tail()}")
        try:
            with open(self.report_file) as f:
                self.last_report = json.load(f)
        except (OSError, ValueError):
            return None
        return self.last_report

    def wait_for(self, what, condition, bound):
        """Polls the report until condition(report) gives a true value, which it returns."""
        deadline = time.monotonic() + bound
        while True:
            report = self.report()
            if report is not None and report.get("window"):
                value = condition(report)
                if value:
                    return value
            if time.monotonic() > deadline:
                raise Failure(f"{what}: not within {bound} s")
            time.sleep(0.1)

    def wait_until_ready(self):
        def ready(r):
            pedal, window = r["pedal"], r["window"]
            edit = pedal.get("editBuffer")
            return (window.get("connected") and window.get("deviceJobsIdle") and window.get("modalComponents") == 0
                    and window.get("tab") == EDITOR_TAB and edit is not None
                    and window.get("editingRow") == pedal["selectedPatch"]
                    and len(window.get("stripItems", [])) == len(edit["effects"]) > 0
                    and "strip" in window["places"] and r)
        deadline = time.monotonic() + START_BOUND
        report = self.wait_for("the editor page showing the connected pedal's patch", ready, START_BOUND)
        quiet_since = time.monotonic()
        while time.monotonic() - quiet_since < SETTLE_SECONDS:
            if time.monotonic() > deadline:
                raise Failure(f"the editor page did not settle within {START_BOUND} s")
            time.sleep(0.2)
            now = self.report()
            if now != report or not ready(now):
                report, quiet_since = self.wait_for("the editor page showing the connected pedal's patch", ready, START_BOUND), time.monotonic()
        return report

    # ---- The mouse ----------------------------------------------------------------------------

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *map(str, arguments)], env=self.x_environment, check=True)

    def move(self, point):
        self.xdotool("mousemove", point[0], point[1])

    # A press is released only once the window has seen it: the toolkit reads the pointer's buttons
    # from the X server as they are now while it handles some events, so a press that a busy
    # application takes up after its release was already made can pass unseen.
    def press(self):
        self.xdotool("mousedown", 1)
        self.wait_for("the window seeing the mouse button pressed", lambda r: r["window"].get("mouseButtonDown"), PEDAL_BOUND)

    def release(self):
        self.xdotool("mouseup", 1)
        self.wait_for("the window seeing the mouse button released", lambda r: not r["window"].get("mouseButtonDown") and r,
                      PEDAL_BOUND)

    def click(self, place):
        self.move(centre(place))
        time.sleep(0.2)
        self.press()
        self.release()

    def drag(self, start, end, steps, step_seconds):
        """Presses at start, moves to end in steps as a hand does, lingers there, releases."""
        self.move(start)
        time.sleep(0.2)
        self.press()
        for i in range(1, steps + 1):
            self.move((start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps))
            time.sleep(step_seconds)
        time.sleep(0.3)
        self.move((end[0] + 1, end[1]))
        time.sleep(0.3)
        self.release()

    def park(self):
        """The pointer off the window, so no hover shows in the pictures."""
        self.move((SCREEN[0] - 2, SCREEN[1] - 2))
        time.sleep(0.2)

    # ---- Pictures -----------------------------------------------------------------------------

    def screen(self):
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=self.x_environment, check=True,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        if len(data) != SCREEN[0] * SCREEN[1] * 3:
            raise Failure(f"a picture of the screen has {len(data)} bytes")
        return data

    def save_screen(self, name):
        subprocess.run(["import", "-window", "root", os.path.join(self.artefacts, name)], env=self.x_environment, check=True,
                       stderr=subprocess.DEVNULL)

    def save_crop(self, pixels, place, name):
        subprocess.run(["convert", "-size", f"{place[2]}x{place[3]}", "-depth", "8", "rgb:-",
                        os.path.join(self.artefacts, name)], input=pixels, check=True)

    def wait_for_change(self, what, place, before, bound=PICTURE_BOUND):
        """Polls pictures until the place shows something other than `before`; its pixels then."""
        deadline = time.monotonic() + bound
        while True:
            self.report()  # the application is still there
            now = crop(self.screen(), place)
            if differs(now, before):
                return now
            if time.monotonic() > deadline:
                raise Failure(f"{what}: the picture of its place {place} did not change within {bound} s")
            time.sleep(0.2)


def centre(place):
    return (place[0] + place[2] // 2, place[1] + place[3] // 2)


def crop(screen, place):
    x, y, w, h = place
    rows = []
    for row in range(y, y + h):
        start = (row * SCREEN[0] + x) * 3
        rows.append(screen[start:start + w * 3])
    return b"".join(rows)


def differs(a, b, pixels=3, tolerance=24):
    """Whether at least `pixels` pixels differ by more than `tolerance` over their three channels."""
    count = 0
    for i in range(0, min(len(a), len(b)), 3):
        if abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) + abs(a[i + 2] - b[i + 2]) > tolerance:
            count += 1
            if count >= pixels:
                return True
    return len(a) != len(b)


def place_of(report, name):
    place = report["window"]["places"].get(name)
    if place is None:
        raise Failure(f"the window names no place {name!r}")
    return place


def turnable_views(report):
    """Pedal views (index, view) that show an effect of their own: not empty, not unavailable."""
    for i, view in enumerate(report["window"]["pedals"]):
        if view["part"] == 0 and view["effectId"] != 0 and not view["flags"] & (UNAVAILABLE | OWN_VIEW):
            yield i, view


# ---- Scenarios ------------------------------------------------------------------------------------

def turn_a_knob(session):
    report = session.wait_until_ready()
    choice = None
    for i, view in turnable_views(report):
        for k, knob in enumerate(view["knobs"]):
            if knob["visible"] and "param" in knob and not knob["tempo"] and knob["top"] >= 10 \
                    and f"pedal.{i}.knob.{k}" in report["window"]["places"]:
                choice = (i, view, k, knob)
                break
        if choice:
            break
    if choice is None:
        raise Failure("no pedal view shows a knob that turns a parameter: the pedal reported no display items "
                      "for the units of the patch")
    i, view, k, knob = choice
    effect, param = view["effectIndex"], knob["param"]
    knob_place = place_of(report, f"pedal.{i}.knob.{k}")
    display_place = place_of(report, f"pedal.{i}.display")
    value_before = report["pedal"]["editBuffer"]["effects"][effect]["params"][param]
    if knob["sends"] != value_before:
        raise Failure(f"before the turn the knob stands at {knob['sends']}, the pedal holds {value_before}")

    session.park()
    screen = session.screen()
    knob_before, display_before = crop(screen, knob_place), crop(screen, display_place)
    session.save_crop(knob_before, knob_place, "knob-before.png")
    session.save_crop(display_before, display_place, "display-before.png")

    # Up turns the knob up, down turns it down; 60 pixels are about half a turn or more.
    direction = -1 if value_before <= knob["top"] // 2 else 1
    start = centre(knob_place)
    session.drag(start, (start[0], start[1] + direction * 60), 12, 0.05)
    session.park()

    def pedal_holds_the_knobs_value(r):
        views = r["window"]["pedals"]
        if i >= len(views) or len(views[i]["knobs"]) <= k or "sends" not in views[i]["knobs"][k]:
            return None
        sent = views[i]["knobs"][k]["sends"]
        held = r["pedal"]["editBuffer"]["effects"][effect]["params"][param]
        return held != value_before and held == sent and (held, sent)
    held, _ = session.wait_for(f"the pedal's edit buffer holding the value knob {k} of unit {view['unit'] + 1} sends "
                               f"(parameter {param}, {value_before} before)", pedal_holds_the_knobs_value, PEDAL_BOUND)

    knob_after = session.wait_for_change(f"knob {k} of unit {view['unit'] + 1}", knob_place, knob_before)
    session.save_crop(knob_after, knob_place, "knob-after.png")
    display_after = session.wait_for_change(f"the display window of unit {view['unit'] + 1} (the value text)",
                                            display_place, display_before)
    session.save_crop(display_after, display_place, "display-after.png")
    print(f"unit {view['unit'] + 1}, parameter {param}: {value_before} -> {held} on the pedal and on the face")


def press_a_switch(session):
    report = session.wait_until_ready()
    choice = next(((i, v) for i, v in turnable_views(report)
                   if f"pedal.{i}.switch" in report["window"]["places"] and f"pedal.{i}.lamp" in report["window"]["places"]),
                  None)
    if choice is None:
        raise Failure("no pedal view of an effect shows its foot switch and lamp")
    i, view = choice
    unit = view["unit"]
    lamp_place = place_of(report, f"pedal.{i}.lamp")
    on_before = report["pedal"]["editBuffer"]["slots"][unit]["on"]

    session.park()
    lamp_before = crop(session.screen(), lamp_place)
    session.save_crop(lamp_before, lamp_place, "lamp-before.png")

    session.click(place_of(report, f"pedal.{i}.switch"))
    session.park()

    session.wait_for(f"the pedal switching unit {unit + 1} {'off' if on_before else 'on'}",
                     lambda r: r["pedal"]["editBuffer"]["slots"][unit]["on"] != on_before, PEDAL_BOUND)
    lamp_after = session.wait_for_change(f"the lamp of unit {unit + 1}", lamp_place, lamp_before)
    session.save_crop(lamp_after, lamp_place, "lamp-after.png")
    print(f"unit {unit + 1} switched {'off' if on_before else 'on'} on the pedal, and its lamp changed")


def nonempty(chain):
    return [effect for effect in chain if effect != 0]


def move_a_clip(session):
    report = session.wait_until_ready()
    pedal, window = report["pedal"], report["window"]
    source = pedal["selectedPatch"]
    effects = pedal["editBuffer"]["effects"]

    # One effect of one slot, away from the strip's gaps when clicked in its middle.
    item = next((i for i, it in enumerate(window["stripItems"])
                 if not it["flags"] & (ITEM_WIDE | ITEM_INACTIVE | ITEM_BYPASS) and effects[i]["effectId"] != 0
                 and window["places"].get(f"strip.item.{i}", [0, 0, 0])[2] >= 30), None)
    if item is None:
        raise Failure(f"patch {source} has no one-slot effect on the strip to cut")
    clip = [effects[item]["effectId"]]
    rows_before = window["clipboardRows"]

    session.click(place_of(report, "button.clip"))
    session.wait_for("the strip selecting a range (CLIP)", lambda r: r["window"]["stripMode"] == STRIP_SELECT_RANGE, PEDAL_BOUND)
    item_place = place_of(report, f"strip.item.{item}")
    session.click(item_place)   # the effect becomes the range
    time.sleep(0.3)
    session.click(item_place)   # a click inside the range cuts it
    session.wait_for("the clip in the clipboard", lambda r: r["window"]["clipboardRows"] == rows_before + 1, PEDAL_BOUND)

    report = session.report()
    slots = report["pedal"]["effectSlots"]
    target = next((row for row in range(len(report["pedal"]["patches"]))
                   if row != source and f"patchList.row.{row}" in report["window"]["places"]
                   and report["pedal"]["patches"][row] is not None
                   and len(nonempty(report["pedal"]["patches"][row])) + len(clip) <= slots), None)
    if target is None:
        raise Failure("no other patch in view in the patch list has room for the clip")
    session.click(place_of(report, f"patchList.row.{target}"))

    seen = set()  # what the list and the pedal showed on the way, for the failure's message

    def target_shown(r):
        p, w = r["pedal"], r["window"]
        edit = p["editBuffer"]
        seen.add((w["editingRow"], p["selectedPatch"]))
        return (p["selectedPatch"] == target and w["editingRow"] == target and edit is not None
                and [s["effectId"] for s in edit["slots"]] == p["patches"][target]
                and len(w["stripItems"]) == len(edit["effects"]) and r)
    try:
        report = session.wait_for(f"patch {target} selected on the pedal and shown", target_shown, PEDAL_BOUND)
    except Failure as failure:
        if session.app.poll() is not None:
            raise
        raise Failure(f"{failure}; (list row, pedal's patch) seen after the click: {sorted(seen)}") from None
    chain_before = report["pedal"]["patches"][target]

    # Dropped in the middle of an item, away from every gap: the clip goes before the first effect.
    row_place = place_of(report, f"clipboard.row.{rows_before}")
    items = [report["window"]["places"].get(f"strip.item.{i}") for i in range(len(report["window"]["stripItems"]))]
    widest = max((p for p in items if p is not None), key=lambda p: p[2])
    session.drag(centre(row_place), centre(widest), 30, 0.05)
    session.park()

    expected = clip + nonempty(chain_before)

    def clip_inserted(r):
        p = r["pedal"]
        edit = p["editBuffer"]
        return p["selectedPatch"] == target and edit is not None and nonempty(s["effectId"] for s in edit["slots"]) == expected
    try:
        session.wait_for(f"patch {target}'s chain on the pedal holding the clip {clip} first", clip_inserted, PEDAL_BOUND)
    except Failure as failure:
        if session.app.poll() is not None:
            raise
        held = [s["effectId"] for s in (session.last_report["pedal"]["editBuffer"] or {}).get("slots", [])]
        raise Failure(f"{failure}; the pedal holds {held}, {expected} expected") from None
    print(f"the clip {clip} of patch {source} is in patch {target} on the pedal: {expected}")


def watch_the_tuner(session):
    report = session.wait_until_ready()
    tuner_place = place_of(report, "tuner")
    session.park()
    strip_picture = crop(session.screen(), tuner_place)

    session.click(place_of(report, "button.tuner"))
    session.park()
    session.wait_for("the pedal in tuner mode and the tuner shown",
                     lambda r: r["pedal"]["tunerActive"] and r["window"]["tunerShown"], PEDAL_BOUND)
    session.wait_for_change("the tuner in the strip's place", tuner_place, strip_picture)
    time.sleep(0.5)
    first = crop(session.screen(), tuner_place)
    session.save_crop(first, tuner_place, "tuner-first.png")
    later = session.wait_for_change("the tuner showing the pedal's tuner data", tuner_place, first)
    session.save_crop(later, tuner_place, "tuner-later.png")
    print("the tuner shows and follows the pedal's tuner data")


SCENARIOS = {"knob": turn_a_knob, "switch": press_a_switch, "clip": move_a_clip, "tuner": watch_the_tuner}


def main(argv):
    if len(argv) not in (4, 5) or argv[2] not in ("rseries", "tmx4") or argv[3] not in SCENARIOS:
        print(__doc__, file=sys.stderr)
        return 2
    binary, model, scenario = argv[1:4]
    artefacts = argv[4] if len(argv) == 5 else os.path.join(tempfile.gettempdir(), f"tonvara-e2e-{model}-{scenario}")
    shutil.rmtree(artefacts, ignore_errors=True)
    try:
        with Session(os.path.abspath(binary), model, artefacts) as session:
            SCENARIOS[scenario](session)
    except (Failure, subprocess.CalledProcessError) as failure:
        print(f"FAILED ({model}, {scenario}): {failure}", file=sys.stderr)
        print(f"pictures, the last report and the application's log: {artefacts}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main(sys.argv))

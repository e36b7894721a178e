#!/usr/bin/env bash
# Starts the application binary (under the X display of the test run), lets it show its window,
# write a picture of it and quit by itself; checks that it quit cleanly and that the picture is a
# PNG of the window's size. With the simulated pedal, its diagnostic log must tell of no warning or
# error (beside the first start's note on the language and the X server's own messages).
#   app_window_e2e.sh <Tonvara binary> <picture.png> [application options...]
set -euo pipefail
binary=$1; picture=$2; shift 2

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config/VORN Tonvara" "$home/Documents"
rm -f "$picture"

# No request leaves the machine: the download server is a local port that refuses connections
# (the simulated-pedal option replaces it with the local fixture server for the run).
cat > "$home/.config/VORN Tonvara/VORN Tonvara.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="serverAddress" val="http://127.0.0.1:9"/>
</PROPERTIES>
XML

status=0
log="$home/log.txt"
HOME="$home" XDG_CONFIG_HOME="$home/.config" timeout 90 "$binary" --debug-log --screenshot="$picture" "$@" 2> "$log" || status=$?
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  echo "the application ended with status $status" >&2
  exit 1
fi

case " $* " in
  *" --simulated-pedal"*)
    trouble=$(grep -i -E 'warn|error|invalid|fail|unable|cannot|could not' "$log" \
                | grep -v -E "AppUtils::GetLanguage\(\) not implemented|^ERROR: X returned" || true)
    if [ -n "$trouble" ]; then
      echo "the simulated run logged trouble:" >&2
      echo "$trouble" >&2
      exit 1
    fi
    grep -q -- '------------ CONNECTED -------------' "$log" || { echo "the pedal did not connect" >&2; exit 1; }
    ;;
esac

python3 - "$picture" "$home" <<'PY'
import struct, sys, pathlib
data = pathlib.Path(sys.argv[1]).read_bytes()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
width, height = struct.unpack(">II", data[16:24])
assert width >= 1140 and height >= 640, f"window of {width} x {height}"
settings = pathlib.Path(sys.argv[2]) / ".config" / "VORN Tonvara" / "VORN Tonvara.settings"
assert settings.is_file(), "no settings file written at quit"
assert 'name="language" val="en"' in settings.read_text(), "language not stored"
print(f"window picture {width} x {height}: {sys.argv[1]}")
PY

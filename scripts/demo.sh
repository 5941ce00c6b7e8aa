#!/usr/bin/env bash
# Sets up the machine, builds the optimised flavour and starts the Qt demo
# (steloxDemo). "File > Connect to Camera" lists the virtual cameras of the
# camera SDK stand-in (VANTIX2_BUS_CONFIG may name a bus configuration file).
#
# On a machine without a display the demo runs under a virtual display for a
# few seconds with the first virtual camera open (a raw and a disparity feed)
# and writes a screenshot of its main window to out/steloxDemo.png, or to the
# file given as the first argument.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" release >/dev/null
demo="$root/build/release/steloxDemo/steloxDemo"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$demo"
fi

screenshot=$(realpath -m "${1:-$root/out/steloxDemo.png}")
mkdir -p "$(dirname "$screenshot")"
xvfb-run -a -s "-screen 0 1400x900x24" "$demo" --screenshot "$screenshot"
echo "demo: no display here; ran under a virtual display and wrote $screenshot"

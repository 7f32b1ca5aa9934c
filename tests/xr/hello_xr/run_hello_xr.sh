#!/bin/sh
# run_hello_xr.sh RUNTIME_JSON SHIM DIR: runs hello_xr (libopenxr-utils, a generic OpenXR sample client) with
# OpenGL on a private Xvfb against the scripted runtime under the core validation layer, until the runtime's
# script ends the session at frame 120. Passes when hello_xr exits with 0, the session reached EXITING and
# the layer's report is empty.
set -eu
json=$1 shim=$2 dir=$3
rm -rf "$dir"
mkdir -p "$dir"
printf 'at 120 session exit\n' >"$dir/script.txt"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
i=0
while [ ! -s "$dir/display" ]; do
    i=$((i + 1))
    [ $i -gt 300 ] && { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
# hello_xr quits at a key press on its standard input: keep that open and silent (a pipe this shell holds).
mkfifo "$dir/stdin"
exec 4<>"$dir/stdin"
status=0
env DISPLAY=":$(cat "$dir/display")" XR_RUNTIME_JSON="$json" LD_PRELOAD="$shim" \
    VERDANTIA_TEST_XR_SCRIPT="$dir/script.txt" VERDANTIA_TEST_XR_RECORD="$dir/record" \
    XR_ENABLE_API_LAYERS=XR_APILAYER_LUNARG_core_validation XR_CORE_VALIDATION_EXPORT_TYPE=text \
    XR_CORE_VALIDATION_FILE_NAME="$dir/validation.txt" \
    timeout 120 hello_xr -g OpenGL -ff Hmd -vc Stereo <"$dir/stdin" >"$dir/hello_xr.log" 2>&1 || status=$?
exec 4>&-
if [ $status -ne 0 ]; then
    tail -20 "$dir/hello_xr.log" >&2
    echo "hello_xr exited with $status" >&2
    exit 1
fi
grep -q ' state EXITING$' "$dir/record/record.txt" || { echo "the session never reached EXITING" >&2; exit 1; }
grep -q ' layers 1 projection$' "$dir/record/record.txt" || { echo "hello_xr submitted no projection layer" >&2; exit 1; }
if [ -s "$dir/validation.txt" ]; then
    cat "$dir/validation.txt" >&2
    exit 1
fi
echo "hello_xr ran $(grep -c ' xrEndFrame XR_SUCCESS$' "$dir/record/record.txt") frames to the session's exit"

#!/usr/bin/env bash
# virtual-camera.sh: turns photos into a PipeWire camera.
#
#   virtual-camera.sh --name NAME [--format FORMAT] [--size WxH] [--rate FPS]
#                     [--tool PATH] [other virtual-camera options] PHOTO...
#
# Each photo is decoded and converted by GStreamer (videoconvert, videoscale,
# letterboxed to keep its shape) into one raw frame of FORMAT (YUY2 unless
# told) and WxH (640x480 unless told); then build/virtual-camera publishes
# them as the node NAME and plays the first one. SIGUSR1 shows the next photo,
# SIGUSR2 stops or restarts sending; --switch SECONDS moves on by itself.
# Try it with: pelvora-generic --webcam NAME
set -u

die() { echo "virtual-camera.sh: $*" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
tool="$here/../build/virtual-camera"
format=YUY2
size=640x480
passed=()
photos=()
while [ $# -gt 0 ]; do
    case "$1" in
    --tool) tool=$2; shift 2 ;;
    --format) format=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --name|--rate|--pad|--switch) passed+=("$1" "$2"); shift 2 ;;
    --one-block|--default-stride) passed+=("$1"); shift ;;
    -*) die "unknown option $1" ;;
    *) photos+=("$1"); shift ;;
    esac
done
[ ${#photos[@]} -gt 0 ] || die "no photo given"
[ -x "$tool" ] || die "no virtual camera at $tool (build it, or give --tool PATH)"
command -v gst-launch-1.0 >/dev/null || die "gst-launch-1.0 is not installed"
width=${size%x*}
height=${size#*x}

frames=$(mktemp -d "${TMPDIR:-/tmp}/pelvora-frames.XXXXXX") || die "mktemp failed"
frame_args=()
n=0
for photo in "${photos[@]}"; do
    [ -r "$photo" ] || { rm -rf "$frames"; die "cannot read $photo"; }
    n=$((n + 1))
    raw="$frames/frame$n.raw"
    if ! gst-launch-1.0 -q filesrc location="$photo" ! decodebin ! videoconvert ! videoscale \
            ! "video/x-raw,format=$format,width=$width,height=$height,pixel-aspect-ratio=1/1" \
            ! filesink location="$raw" >/dev/null 2>&1 || [ ! -s "$raw" ]; then
        rm -rf "$frames"
        die "GStreamer could not make a $format $size frame of $photo"
    fi
    # The frames stay readable through open descriptors, so nothing is left
    # behind in the temporary directory whatever ends the camera.
    exec {fd}<"$raw"
    frame_args+=("/dev/fd/$fd")
done
rm -rf "$frames"
exec "$tool" --format "$format" --size "$size" "${passed[@]}" "${frame_args[@]}"

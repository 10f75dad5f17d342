#!/usr/bin/env bash
# A private PulseAudio server with one null sink, for the voice playback tests.
#   source scripts/sound-server.sh && sound_server_start   # exports PULSE_SERVER
#   sound_server_stop                                      # stops what start started
# It runs as the calling user (root in CI), needs no desktop session, keeps its
# socket, cookie and state in a temporary folder and never touches the user's
# own server or speakers: the tests hear their notes on the sink's monitor.

sound_server_start() {
  VORN_SOUND_DIR="$(mktemp -d "${TMPDIR:-/tmp}/vorn-sound-XXXXXX")"
  mkdir -p "$VORN_SOUND_DIR/runtime" "$VORN_SOUND_DIR/home"
  local socket="$VORN_SOUND_DIR/native"
  HOME="$VORN_SOUND_DIR/home" XDG_RUNTIME_DIR="$VORN_SOUND_DIR/runtime" \
    XDG_CONFIG_HOME="$VORN_SOUND_DIR/home" PULSE_SERVER= \
    pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-module-loading=no -n \
      --load="module-native-protocol-unix socket=$socket auth-anonymous=1" \
      --load="module-null-sink sink_name=vorn_test_sink rate=48000 channels=2 sink_properties=\"device.description='VornDesk test output'\"" \
      --log-target=file:"$VORN_SOUND_DIR/server.log" </dev/null >/dev/null 2>&1 &
  VORN_SOUND_PID=$!
  export PULSE_SERVER="unix:$socket"
  local i
  for i in $(seq 1 100); do
    if pactl list short sinks 2>/dev/null | grep -q vorn_test_sink; then
      return 0
    fi
    if ! kill -0 "$VORN_SOUND_PID" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  echo "sound-server: the test sound server did not start; its log:" >&2
  cat "$VORN_SOUND_DIR/server.log" >&2 2>/dev/null || true
  sound_server_stop
  return 1
}

sound_server_stop() {
  if [ -n "${VORN_SOUND_PID:-}" ]; then
    kill "$VORN_SOUND_PID" 2>/dev/null || true
    wait "$VORN_SOUND_PID" 2>/dev/null || true
    VORN_SOUND_PID=""
  fi
  if [ -n "${VORN_SOUND_DIR:-}" ]; then
    rm -rf "$VORN_SOUND_DIR"
    VORN_SOUND_DIR=""
  fi
}

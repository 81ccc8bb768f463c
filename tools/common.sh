# Sourced by the scripts that build Talmir and run it on a virtual display.

# Installs what is needed, then builds the given targets of the default preset.
build_default() {
  TALMIR_PRESETS=default tools/install-deps.sh
  cmake --preset default >/dev/null
  cmake --build --preset default --target "$@" >/dev/null
}

# Opens a pseudo-terminal to stand in for a serial port and puts its path in
# $pts; it stays open until release_pty, which the script's EXIT trap calls.
hold_pty() {
  coproc PTY { exec python3 tools/pty-hold.py; }
  read -r pts <&"${PTY[0]}"
}

release_pty() {
  eval "exec ${PTY[1]}>&-"
  wait
}

#!/usr/bin/env bash
# Installs every Debian package the engine needs to build, test and run.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libsdl2-dev                      # window, input, audio output
  libfreetype-dev libfontconfig-dev fonts-terminus-otb fonts-dejavu-core fonts-dejavu-extra  # text
  libstb-dev                       # picture decoding and encoding
  libsndfile1-dev                  # sound file decoding
  libfluidsynth-dev timgm6mb-soundfont  # MIDI music: synthesiser and a small General MIDI sound font
  libasound2-dev                   # master volume for CD music
  libcurl4-openssl-dev             # FTP
  libassimp-dev                    # model files of other formats
  libenet-dev                      # multiplayer sessions (reliable UDP)
  libgtest-dev googletest          # tests
  libosmesa6-dev                   # tests: the device checked against Mesa's fixed-function pipeline
  xvfb xdotool x11-apps x11-utils imagemagick  # real-window tests and screenshots
  python3 python3-pyftpdlib        # loopback FTP server for the FTP tests
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "orvel setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

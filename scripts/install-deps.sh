#!/usr/bin/env bash
# Installs, from Debian packages, everything VornDesk needs to build, run and test.
# Safe to run again: it only installs what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  qt6-connectivity-dev qt6-multimedia-dev qt6-tools-dev-tools
  libqt6svg6 qt6-qpa-plugins
  # The file dialogs' filters are tried in the desktop's own (GTK's) dialog.
  qt6-gtk-platformtheme
  libpugixml-dev libxxhash-dev libdeflate-dev libzip-dev libcurl4-openssl-dev libssl-dev libftdi1-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-dejavu-core fonts-liberation2 fonts-crosextra-carlito
  xdg-utils
  libqcustomplot-dev qt6-translations-l10n qt6-image-formats-plugins
  libgif-dev libpng-dev libxlsxwriter-dev python3-aiosmtpd poppler-utils xvfb
  # Where windows open is checked under window managers that frame them.
  openbox icewm
  pulseaudio pulseaudio-utils libxcb1-dev
  # A card test reads a start in a zone with summer time.
  tzdata
  libcups2-dev cups-daemon
  # The export tests open the RTF and spreadsheet reports in an office suite.
  libreoffice-calc libreoffice-writer
  # The export tests lay the HTML report out in a browser, and in an engine of
  # an older generation (QtWebKit).
  chromium wkhtmltopdf
  # The export tests edit the RTF report through the office suite's scripting.
  python3-uno
  # The full-recording benchmarks read through a share with latency (FUSE).
  libfuse3-dev fuse3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

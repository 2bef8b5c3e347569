#!/usr/bin/env bash
# Installs what the build and the tests need and is not there yet. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache git
  libwebkit2gtk-4.1-dev libgtk-3-dev webkit2gtk-driver
  libasio-dev nlohmann-json3-dev libspdlog-dev libfmt-dev
  libcurl4-openssl-dev libssl-dev libsqlite3-dev libzip-dev libpng-dev
  zlib1g-dev libbrotli-dev libsecret-1-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils dbus-x11 gnome-keyring iproute2 sqlite3 imagemagick curl openssl
  clang libclang-rt-14-dev
  afl++ zip
  fonts-wqy-microhei
  desktop-file-utils shared-mime-info xdg-utils libglib2.0-bin
)

missing=()
# Node.js 20 with its npm; a machine that has node already keeps its own.
command -v node >/dev/null 2>&1 || APT_PACKAGES+=(nodejs)
command -v npm >/dev/null 2>&1 || APT_PACKAGES+=(npm)
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Page libraries and test tools from npm, pinned by the lock file.
if [ -f package-lock.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
fi

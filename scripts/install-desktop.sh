#!/usr/bin/env bash
# Installs the desktop entry, the project file type (*.zel) and the icon for one user, so that a project opened
# from the file manager (or with `gio open`, `xdg-open`) starts the program with it, and makes the program the
# type's default application. Safe to run again.
# Usage: scripts/install-desktop.sh [program, default build/halvec-manager] [data folder, default $XDG_DATA_HOME]
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/halvec-manager}")
data=${2:-${XDG_DATA_HOME:-$HOME/.local/share}}
src=packaging/linux
id=com.halvec.manager
mkdir -p "$data/applications" "$data/mime/packages" "$data/icons/hicolor/scalable/apps"
# Exec takes the path as one word: quote it the way desktop entries quote (backslash, quote, dollar, backtick).
quoted=$(printf '%s' "$program" | sed -e 's/[\\"$`]/\\\\&/g' -e 's/%/%%/g')
sed -e "s|@EXEC@|\"$quoted\"|" "$src/$id.desktop.in" > "$data/applications/$id.desktop.tmp"
mv "$data/applications/$id.desktop.tmp" "$data/applications/$id.desktop"
cp "$src/$id.xml" "$data/mime/packages/$id.xml"
cp "$src/$id.svg" "$data/icons/hicolor/scalable/apps/$id.svg"
command -v update-mime-database >/dev/null && update-mime-database "$data/mime"
command -v update-desktop-database >/dev/null && update-desktop-database -q "$data/applications" || true
# The user's choice of default application for the type ($XDG_CONFIG_HOME/mimeapps.list).
if command -v xdg-mime >/dev/null; then
  XDG_DATA_HOME=$data xdg-mime default "$id.desktop" application/x-halvec-project
fi

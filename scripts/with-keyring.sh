#!/usr/bin/env bash
# Runs a command in a private D-Bus session with its own, freshly unlocked keyring,
# so the Secret Service is there even on a bare machine or in CI. Nothing of the
# user's own keyring is touched.
set -euo pipefail

if [ -z "${PLOCKTORN_PRIVATE_BUS:-}" ]; then
    export PLOCKTORN_PRIVATE_BUS=1
    exec dbus-run-session -- "$0" "$@"
fi

keyring_root=$(mktemp -d -t plocktorn-keyring.XXXXXX)
trap 'kill "${GNOME_KEYRING_PID:-}" 2>/dev/null || true; rm -rf "$keyring_root"' EXIT
# The keyring daemon keeps its files under its own data folder; the command keeps the
# caller's (the demo's profile lives there).
caller_data_home=${XDG_DATA_HOME-}
caller_has_data_home=${XDG_DATA_HOME+set}
export XDG_DATA_HOME="$keyring_root/data"
export XDG_RUNTIME_DIR="$keyring_root/run"
mkdir -p "$XDG_DATA_HOME/keyrings" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# A throwaway password for a throwaway keyring.
password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
eval "$(printf '%s' "$password" | gnome-keyring-daemon --unlock --components=secrets)"
eval "$(gnome-keyring-daemon --start --components=secrets)"
export GNOME_KEYRING_CONTROL GNOME_KEYRING_PID 2>/dev/null || true
export PLOCKTORN_REQUIRE_KEYRING=1
if [ -n "$caller_has_data_home" ]; then
    export XDG_DATA_HOME="$caller_data_home"
else
    unset XDG_DATA_HOME
fi

"$@"

#!/usr/bin/env bash
# Writes the event-log template (an empty database with the table "history") from
# scripts/log_template.sql. Needs the sqlite3 command (Debian package sqlite3).
#   bash scripts/make_log_template.sh [target]     (default: demo/log/log.BAK)
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-demo/log/log.BAK}
command -v sqlite3 >/dev/null || { echo "make_log_template: needs sqlite3 (apt-get install sqlite3)" >&2; exit 1; }
mkdir -p "$(dirname "$target")"
tmp=$(mktemp "$(dirname "$target")/.log-template.XXXXXX")
trap 'rm -f "$tmp"' EXIT
rm -f "$tmp"
sqlite3 "$tmp" < scripts/log_template.sql
mv -f "$tmp" "$target"
trap - EXIT
echo "wrote $target"

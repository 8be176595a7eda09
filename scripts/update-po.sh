#!/usr/bin/env bash
# Brings every catalog under po/ up to date with the texts the tree marks:
# each area's texts are extracted again (xgettext) and merged into its six
# languages (msgmerge); a new text comes in untranslated, a changed one
# fuzzy, a text no longer marked is dropped. Then translate what
# `scripts/catalogs.py check` lists.
set -euo pipefail
cd "$(dirname "$0")/.."
exec /usr/bin/python3 scripts/catalogs.py update

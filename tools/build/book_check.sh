#!/usr/bin/env bash
# Runs the book check on an existing book: every move the book would play is searched, and the
# moves losing more than a pawn against the best are marked in "BookCheck.db", written next to
# the book. Prints the engine's summary and the marked moves.
# Usage: tools/build/book_check.sh [path/to/Book.db] [depth] [path/to/velk]
#        (defaults: build/data/Book.db, 8, build/velk)
set -eu
book=$(realpath "${1:-build/data/Book.db}")
depth=${2:-8}
velk=$(realpath "${3:-build/velk}")
[ -x "$velk" ] || { echo "no engine at $velk (run: make release)" >&2; exit 1; }
[ -s "$book" ] || { echo "no book at $book" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$book" "$work/Book.db"
cd "$work"
printf 'bookcheck %s\nquit\n' "$depth" | "$velk" >out.txt 2>&1
grep -o 'Book check at depth.*' out.txt || { echo "bookcheck failed, see its output:" >&2; cat out.txt >&2; exit 1; }
cp BookCheck.db "$(dirname "$book")/BookCheck.db"
grep -o 'unplayable: .*' Velk.log | wc -l | sed 's/$/ moves marked; the first ones:/'
grep -o 'unplayable: .*' Velk.log | head -20
echo "written: $(dirname "$book")/BookCheck.db"

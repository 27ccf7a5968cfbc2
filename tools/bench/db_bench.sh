#!/usr/bin/env bash
# Database speed and memory: building the shipped ECO database and book from data/, a book and a
# Polyglot book of 20,000 games, the first book access (which loads "Book.db"), and the resident
# memory of the program with both loaded.
# Usage: tools/bench/db_bench.sh [path/to/velk]   (default: build/velk)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
velk=$(realpath "${1:-build/velk}")
[ -x "$velk" ] || { echo "no engine at $velk (run: make release)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Wall-clock seconds of one run of the engine on the given commands.
timed() {
    local start end
    start=$(date +%s.%N)
    printf '%b' "$1" | "$velk" >"$work/out.txt" 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

base=$(timed 'quit\n')
eco=$(timed "eco $root/data/eco.txt\nquit\n")
grep -q 'ECO database created' out.txt || { echo "eco failed" >&2; exit 1; }
book=$(timed "bookup $root/data/games.pgn\nquit\n")
games=$(grep -oE '[.][(][0-9]+[)]' out.txt | tail -1 | tr -dc 0-9)
[ -s Book.db ] || { echo "bookup failed" >&2; exit 1; }
# Book building speed on a 20,000-game file: the shipped games repeated.
awk '/^\[Event /{n++} n<=20000' "$root/data/games.pgn" "$root/data/games.pgn" "$root/data/games.pgn" \
    "$root/data/games.pgn" "$root/data/games.pgn" >g20k.pgn
mkdir big
big=$(cd big && timed "bookup ../g20k.pgn\nquit\n")
big_games=$(grep -oE '[.][(][0-9]+[)]' out.txt | tail -1 | tr -dc 0-9)
[ -s big/Book.db ] || { echo "bookup of 20,000 games failed" >&2; exit 1; }
mkdir poly
cp Eco.db poly/
poly=$(cd poly && timed "bookup ../g20k.pgn out.bin\nquit\n")
[ -s poly/out.bin ] || { echo "Polyglot export of 20,000 games failed" >&2; exit 1; }
first=$(timed 'book\nquit\n')
grep -q 'move    count' out.txt || { echo "book listing failed" >&2; exit 1; }

rss=$(printf 'book\ne\nquit\n' | /usr/bin/time -v "$velk" 2>&1 >/dev/null | awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }')
entries=$(printf 'flatten 0\nquit\n' | "$velk" 2>&1 | grep -o 'Read [0-9]* entries' | grep -o '[0-9]*')

printf 'machine: %s, %s\n' "$(uname -m)" "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
printf 'start and quit:        %s s\n' "$base"
printf 'eco (Eco.db):          %s s, %s bytes\n' "$eco" "$(stat -c %s Eco.db)"
printf 'bookup (Book.db):      %s s for %s games, %s entries, %s bytes\n' "$book" "$games" "$entries" "$(stat -c %s Book.db)"
printf 'bookup, 20,000 games:  %s s for %s games = %s games/s\n' "$big" "$big_games" \
    "$(awk -v g="$big_games" -v t="$big" 'BEGIN { printf "%.0f", g / t }')"
printf 'Polyglot, 20,000 games: %s s (bookup g20k.pgn out.bin: %s entries)\n' "$poly" \
    "$(($(stat -c %s poly/out.bin) / 16))"
printf 'first book access:     %s s (start, load, list, quit)\n' "$first"
printf 'resident, both loaded: %s kB\n' "$rss"

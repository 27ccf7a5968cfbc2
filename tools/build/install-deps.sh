#!/usr/bin/env bash
# Installs the Debian packages one use of the repository needs, only those missing, and only when
# run as root; otherwise it prints what is missing and leaves the rest to the build.
#   tools/build/install-deps.sh run    what playing needs: compiler, cmake, make and the Gaviota
#                                      probing library the program links (the databases are built
#                                      by the program itself)
#   tools/build/install-deps.sh test   that, plus what the tests use: GoogleTest, clang-format,
#                                      the Gaviota tables, python3, and xboard under a virtual
#                                      display with the opponents and the UCI adapter
set -u
run_packages=(cmake g++ make libgaviotatb-dev)
test_packages=(libgtest-dev clang-format gaviotatb python3 xboard xvfb xauth phalanx fairymax polyglot)
case "${1:-}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages (install them as root): ${missing[*]}" >&2
  exit 0
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null 2>&1 || true
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || {
  echo "apt-get install failed for: ${missing[*]}" >&2
  exit 1
}

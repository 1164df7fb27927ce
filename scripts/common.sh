# Shared steps of the quick-start commands: install the Debian packages that are missing,
# configure once, build incrementally. Sourced, not run.
set -euo pipefail

VOREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VOREL_BUILD=${VOREL_BUILD:-$VOREL_ROOT/build}

VOREL_PACKAGES=(
  cmake g++ ninja-build pkg-config clang-format git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev bison libcli11-dev libedit-dev
  python3 python3-dbf python3-dbfread python3-yaml libdbd-xbase-perl locales
  samba python3-impacket libsqlite3-dev sqlite3
)

# The peers the benchmarks measure against (scripts/bench only).
VOREL_BENCH_PACKAGES=(libshp-dev libxbase64-dev gdal-bin libsqlite3-dev)

# Installs the given packages (default: VOREL_PACKAGES) that are missing.
vorel_install_packages() {
  local wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${VOREL_PACKAGES[@]}")
  local missing=()
  local pkg
  for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing Debian packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

# Configures once (with the given cache options, which a later call applies to the tree it finds)
# and builds.
vorel_build() {
  if [ ! -f "$VOREL_BUILD/build.ninja" ]; then
    cmake -S "$VOREL_ROOT" -B "$VOREL_BUILD" -G Ninja "$@"
  elif [ $# -gt 0 ]; then
    cmake -S "$VOREL_ROOT" -B "$VOREL_BUILD" "$@" >/dev/null
  fi
  cmake --build "$VOREL_BUILD" --parallel "$(nproc)"
}

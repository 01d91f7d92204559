# Shared by scripts/test and scripts/run: install what is missing, then configure and build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TULMO_BUILD_DIR:-$ROOT/build}"

PACKAGES=(
  cmake g++ make pkg-config ninja-build ccache
  qt6-base-dev libgl-dev
  libcurl4-openssl-dev libsqlite3-dev libssl-dev rapidjson-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev
  fonts-farsiweb qt6-translations-l10n xvfb xauth
  cups-daemon cups-client cups-filters libcups2-dev poppler-utils
  openssl
  clang-14 libclang-rt-14-dev llvm-14
)
# The sanitizer build of the tests uses g++ like the plain one; the fuzz targets need clang's
# libFuzzer (libclang-rt-14-dev) and llvm-14's symbolizer for readable reports.
CLANG=clang-14
CLANGXX=clang++-14
SYMBOLIZER=/usr/lib/llvm-14/bin/llvm-symbolizer

# Sanitizer settings shared by the sanitizer test stage and the fuzzers: every report ends the
# process; reports also go to files under $1, so one from a child process (the agent program under
# an end-to-end test) is not lost.
sanitizer_environment() {
  local reports="$1"
  mkdir -p "$reports"
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:log_path=$reports/asan"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
  export LSAN_OPTIONS="suppressions=$ROOT/sanitizers/lsan.supp:print_suppressions=0"
  [ -x "$SYMBOLIZER" ] && export ASAN_SYMBOLIZER_PATH="$SYMBOLIZER"
  return 0
}

# Prints every sanitizer report under $1 and fails when there is one.
check_sanitizer_reports() {
  local reports="$1" found=0 f
  for f in "$reports"/*; do
    [ -e "$f" ] || continue
    found=1
    echo "=== sanitizer report $f" >&2
    cat "$f" >&2
  done
  return "$found"
}

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# ccache with its folder outside the tree, shared by every clone: paths under the clone are
# hashed relative to it (CCACHE_BASEDIR), and the working folder is left out of the hash of
# debug information, so a fresh clone in another folder finds what an earlier one compiled.
ccache_environment() {
  local dir="${TULMO_CCACHE_DIR:-/var/cache/tulmo-ccache}"
  if ! mkdir -p "$dir" 2>/dev/null || [ ! -w "$dir" ]; then
    dir="${XDG_CACHE_HOME:-$HOME/.cache}/tulmo-ccache"
    mkdir -p "$dir"
  fi
  export CCACHE_DIR="$dir" CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-4G}"
}

# Configures a build folder with Ninja and ccache; a folder made earlier with another generator
# is made anew, since CMake can't switch generators in place.
#   configure <folder> <cmake options...>
configure() {
  local dir="$1"
  shift
  if [ -e "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
  ccache_environment
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@"
}

# The sanitizer and Windows test builds are made with -DTULMO_TEST_TIME_SCALE=ON and their tests
# run with TULMO_TIME_SCALE set to this divisor: the agent's long waits (service time-outs, the
# print limit, the pause between printers, the token check's retries) take a tenth, so the tests
# that wait them out take seconds (platform/time_scale.h). The plain build keeps the real times.
TIME_SCALE="${TULMO_TIME_SCALE:-10}"

# The plain build: optimised as shipped, with line tables only (-g1) for readable stack traces,
# which compiles and links faster than full debug information. It is also what scripts/package
# and scripts/run use, so it never has the time scale, even in a folder configured otherwise.
#   build_all [targets...]   (no targets: everything)
build_all() {
  configure "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTULMO_WERROR=ON -DTULMO_TEST_TIME_SCALE=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --build "$BUILD" -j"$(nproc)" "${targets[@]}"
}

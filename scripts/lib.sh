# Shared by scripts/test and scripts/run: install what is missing, then configure and build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TULMO_BUILD_DIR:-$ROOT/build}"

PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev
  libcurl4-openssl-dev libsqlite3-dev libssl-dev rapidjson-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev
  fonts-farsiweb xvfb xauth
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

build_all() {
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTULMO_WERROR=ON "$@"
  cmake --build "$BUILD" -j"$(nproc)"
}

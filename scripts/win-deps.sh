#!/usr/bin/env bash
# Cross-builds the Windows dependencies (SQLite, curl with Schannel, googletest, Qt) from Debian's
# source packages into a cache outside the tree, one prefix per dependency keyed by its versions
# and the MinGW compiler's, each with a stamp so a repeat run skips it.
# Prints nothing on standard output but the last line: the ;-list of prefixes for TULMO_WIN_DEPS.
# Env: TULMO_WIN_CACHE (default /var/cache/tulmo-win), TULMO_WIN_JOBS (default 2).
# With --packages it only installs the Debian packages it needs, and builds nothing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CACHE="${TULMO_WIN_CACHE:-/var/cache/tulmo-win}"
JOBS="${TULMO_WIN_JOBS:-2}"
TOOLCHAIN="$ROOT/cmake/mingw-w64.cmake"
# Raise when a recipe below changes, so caches built by the old recipe are not reused.
RECIPE=3

WIN_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools wine64 nsis
  cmake ninja-build make tcl xz-utils dpkg-dev
  qt6-base-dev qt6-base-dev-tools libgtest-dev libgmock-dev rapidjson-dev
)

log() { echo "[win-deps $(date +%T)] $*" >&2; }

# Runs a build step with its output in $CACHE/logs/<step>.log; shows the log's end on failure.
step() {
  local name="$1"
  shift
  mkdir -p "$CACHE/logs"
  if ! "$@" >"$CACHE/logs/$name.log" 2>&1; then
    tail -40 "$CACHE/logs/$name.log" >&2
    log "FAILED: $name (whole log: $CACHE/logs/$name.log)"
    exit 1
  fi
}

install_missing() {
  local missing=()
  for p in "${WIN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  log "installing: ${missing[*]}"
  apt-get update -q >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

# Debian's deb-src entries in a private source list and lists folder: the machine's own apt
# configuration stays as it is.
APT="$CACHE/apt"
APTO=(-o "Dir::Etc::SourceParts=$APT/sources.list.d" -o Dir::Etc::SourceList=/dev/null
  -o "Dir::State::Lists=$APT/lists" -o "Dir::Cache=$APT/cache")

apt_lists() {
  mkdir -p "$APT/sources.list.d" "$APT/lists/partial" "$APT/cache/archives/partial"
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
    >"$APT/sources.list.d/src.sources"
  if [ ! -e "$APT/lists/.updated" ]; then
    log "apt update (private deb-src lists)"
    apt-get "${APTO[@]}" update -q >&2
    touch "$APT/lists/.updated"
  fi
}

# Newest source version of a package in the private lists.
src_version() {
  apt-cache "${APTO[@]}" showsrc "$1" | awk '/^Version:/ {print $2}' | sort -V | tail -1
}

# Downloads a source package (once) and prints the folder holding its files.
fetch_source() {
  local pkg="$1" ver="$2" dir="$CACHE/src/$1-$2"
  if [ ! -e "$dir/.fetched" ]; then
    log "fetching source $pkg $ver"
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && apt-get "${APTO[@]}" source --download-only "$pkg=$ver" >&2)
    touch "$dir/.fetched"
  fi
  echo "$dir"
}

# Unpacks the upstream tarball of a fetched source into a fresh work folder; prints that folder.
unpack_orig() {
  local srcdir="$1" work="$2" tarball
  tarball="$(ls "$srcdir"/*.orig.tar.* | grep -v -- '-www\|\.asc$' | head -1)"
  rm -rf "$work" && mkdir -p "$work"
  tar -xf "$tarball" -C "$work"
  find "$work" -mindepth 1 -maxdepth 1 -type d | head -1
}

# The MinGW compiler's version is read once it is installed (see the end of this script).
TC_VERSION=""
key() { echo "$1-$2-gcc${TC_VERSION%%+*}-r$RECIPE" | tr -c 'A-Za-z0-9.+_\n-' '_'; }

build_sqlite() {
  local ver src work tree prefix
  ver="$(src_version sqlite3)"
  prefix="$CACHE/$(key sqlite "$ver")"
  PREFIXES+=("$prefix")
  [ -e "$prefix/.done" ] && return 0
  src="$(fetch_source sqlite3 "$ver")"
  work="$CACHE/work/sqlite"
  tree="$(unpack_orig "$src" "$work")"
  log "sqlite $ver: amalgamation"
  mkdir -p "$work/b"
  (cd "$work/b" && step sqlite-configure "$tree/configure" && step sqlite-amalgamation make sqlite3.c)
  rm -rf "$prefix" && mkdir -p "$prefix/include" "$prefix/lib"
  step sqlite-compile x86_64-w64-mingw32-gcc-posix -O2 -DSQLITE_THREADSAFE=1 \
    -c "$work/b/sqlite3.c" -o "$work/b/sqlite3.o"
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libsqlite3.a" "$work/b/sqlite3.o"
  cp "$work/b/sqlite3.h" "$work/b/sqlite3ext.h" "$prefix/include/"
  rm -rf "$work"
  touch "$prefix/.done"
}

build_curl() {
  local ver src work tree prefix
  ver="$(src_version curl)"
  prefix="$CACHE/$(key curl "$ver")"
  PREFIXES+=("$prefix")
  [ -e "$prefix/.done" ] && return 0
  src="$(fetch_source curl "$ver")"
  work="$CACHE/work/curl"
  tree="$(unpack_orig "$src" "$work")"
  log "curl $ver: Schannel, static"
  rm -rf "$prefix"
  step curl-configure cmake -S "$tree" -B "$work/b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF
  step curl-build cmake --build "$work/b" -j"$JOBS"
  step curl-install cmake --install "$work/b"
  rm -rf "$work"
  touch "$prefix/.done"
}

build_gtest() {
  local ver prefix
  ver="$(dpkg-query -W -f='${Version}' libgtest-dev)"
  prefix="$CACHE/$(key googletest "$ver")"
  PREFIXES+=("$prefix")
  [ -e "$prefix/.done" ] && return 0
  log "googletest $ver"
  rm -rf "$prefix" "$CACHE/work/gtest"
  step gtest-configure cmake -S /usr/src/googletest -B "$CACHE/work/gtest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_GMOCK=ON
  step gtest-build cmake --build "$CACHE/work/gtest" -j"$JOBS"
  step gtest-install cmake --install "$CACHE/work/gtest"
  rm -rf "$CACHE/work/gtest"
  touch "$prefix/.done"
}

# Header-only libraries used as on Linux: RapidJSON from its Debian package, cpp-httplib's
# single header from its source package (Debian's -dev package ships a split header).
build_headers() {
  local rj hl prefix src work tree
  rj="$(dpkg-query -W -f='${Version}' rapidjson-dev)"
  hl="$(src_version cpp-httplib)"
  prefix="$CACHE/$(key headers "rapidjson$rj-httplib$hl")"
  PREFIXES+=("$prefix")
  [ -e "$prefix/.done" ] && return 0
  log "headers: rapidjson $rj, cpp-httplib $hl"
  src="$(fetch_source cpp-httplib "$hl")"
  work="$CACHE/work/httplib"
  rm -rf "$prefix" "$work" && mkdir -p "$prefix/include" "$work"
  # dpkg-source applies Debian's patches (security fixes) to the header.
  (cd "$work" && step httplib-unpack dpkg-source --no-check -x "$src"/*.dsc tree)
  cp "$work/tree/httplib.h" "$prefix/include/"
  cp -r /usr/include/rapidjson "$prefix/include/"
  rm -rf "$work"
  touch "$prefix/.done"
}

# Qt's bundled HarfBuzz as one translation unit, as HarfBuzz's own harfbuzz.cc amalgamation
# builds it: its 50-odd files share most of their headers, so this saves several minutes of
# compiling on a first run. Its font subsetter is left out: nothing in Qt calls it (the static
# library would only drop it at link time). _USE_MATH_DEFINES: an early <math.h> in the unit must
# already define M_PI for hb-style.cc.
unity_harfbuzz() {
  local lists="$1/src/3rdparty/harfbuzz-ng/CMakeLists.txt"
  grep -q 'qt_internal_add_3rdparty_library(BundledHarfbuzz' "$lists" || {
    log "FAILED: $lists no longer defines BundledHarfbuzz; see unity_harfbuzz"
    exit 1
  }
  cat >>"$lists" <<'CMAKE'

# Added by TulmoPrinterService's scripts/win-deps.sh
get_target_property(_hb_sources BundledHarfbuzz SOURCES)
list(FILTER _hb_sources EXCLUDE REGEX "hb-subset")
set_target_properties(BundledHarfbuzz PROPERTIES SOURCES "${_hb_sources}"
  UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
target_compile_definitions(BundledHarfbuzz PRIVATE _USE_MATH_DEFINES)
CMAKE
}

build_qt() {
  local ver src work tree prefix key
  ver="$(src_version qt6-base)"
  key="$(key qt6-base "$ver")"
  prefix="$CACHE/$key"
  PREFIXES+=("$prefix")
  [ -e "$prefix/.done" ] && return 0
  work="$CACHE/work/qt"
  # An interrupted build of the same version goes on where it stopped.
  local toolchain
  # No cache file yet (a first build) is no error.
  toolchain="$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$work/b/CMakeCache.txt" 2>/dev/null || true)"
  if [ "$(cat "$work/.key" 2>/dev/null)" = "$key" ] && [ -e "$work/b/build.ninja" ] && [ -e "$toolchain" ]; then
    log "qt $ver: going on with the interrupted build"
    tree="$(find "$work" -mindepth 1 -maxdepth 1 -type d ! -name b | head -1)"
  else
    src="$(fetch_source qt6-base "$ver")"
    tree="$(unpack_orig "$src" "$work")"
    log "qt $ver: Core Gui Widgets PrintSupport Test (the long one)"
    rm -rf "$prefix"
    # Host tools (moc, rcc, uic) are Debian's own. tabletevent is off because Debian's tarball
    # drops the wintab headers. pkg-config is off so nothing of the Linux host leaks into the
    # Windows build. What the agent never uses is left out to save build time: OpenGL (through
    # INPUT_opengl: FEATURE_opengl alone leaves dynamicgl on, and the windows plugin then fails),
    # the direct2d plugin with DirectWrite (Gui builds its DirectWrite font engine only with
    # direct2d, yet PrintSupport calls it whenever DirectWrite is on; GDI fonts serve the
    # windows and the printer alike), the JPEG, GIF and ICO formats and animations, the graphics
    # view, ODF and Markdown text, and widgets and dialogs no window of ours shows (not the file
    # system model: PrintSupport's precompiled header includes every header of Gui). Kept on
    # purpose: printer, pdf, systemtrayicon, messagebox, tablewidget, style sheets, and
    # inputdialog (the windowsvista style includes it). -O2 throughout (Qt would build Core and
    # Gui at -O3, which costs more time than it gives a print agent).
    unity_harfbuzz "$tree"
    step qt-configure cmake -S "$tree" -B "$work/b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DQT_USE_DEFAULT_CMAKE_OPTIMIZATION_FLAGS=ON \
      -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
      -DFEATURE_pkg_config=OFF -DFEATURE_tabletevent=OFF \
      -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF \
      -DFEATURE_concurrent=OFF \
      -DINPUT_opengl=no -DFEATURE_direct2d=OFF -DFEATURE_directwrite=OFF \
      -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF \
      -DFEATURE_calendarwidget=OFF -DFEATURE_datetimeedit=OFF -DFEATURE_colordialog=OFF \
      -DFEATURE_fontdialog=OFF -DFEATURE_fontcombobox=OFF -DFEATURE_wizard=OFF \
      -DFEATURE_mdiarea=OFF -DFEATURE_dial=OFF -DFEATURE_lcdnumber=OFF \
      -DFEATURE_splashscreen=OFF -DFEATURE_keysequenceedit=OFF -DFEATURE_undoview=OFF \
      -DFEATURE_toolbox=OFF -DFEATURE_columnview=OFF -DFEATURE_errormessage=OFF \
      -DFEATURE_graphicsview=OFF \
      -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF \
      -DFEATURE_movie=OFF
    echo "$key" >"$work/.key"
  fi
  step qt-build cmake --build "$work/b" -j"$JOBS"
  step qt-install cmake --install "$work/b"
  rm -rf "$work"
  touch "$prefix/.done"
}

install_missing
[ "${1:-}" != --packages ] || exit 0
TC_VERSION="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"
mkdir -p "$CACHE"
exec 9>"$CACHE/.lock"
flock 9
apt_lists
PREFIXES=()
build_headers
build_sqlite
build_gtest
build_curl
build_qt
log "ready"
(IFS=';' && echo "${PREFIXES[*]}")

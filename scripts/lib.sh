# Shared set-up for the scripts: installs what is missing, builds with the
# mingw preset, and runs Windows programs under a private Wine prefix with
# its own Xvfb display. Source it; call orsanto_cleanup on exit.

ORSANTO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Another build folder may be named, so that several builds can run at once.
ORSANTO_BUILD_DIR=${ORSANTO_BUILD_DIR:-$ORSANTO_ROOT/build/mingw}
ORSANTO_BIN=$ORSANTO_BUILD_DIR/bin
ORSANTO_TEMPLATE=${ORSANTO_WINE_TEMPLATE:-$HOME/.cache/orsanto/wine-template}

export WINEDEBUG=-all
# No Gecko or Mono installers in the prefix: the agent needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="

orsanto_log() { printf '== %s\n' "$*" >&2; }

# Installs the packages whose commands are missing (needs root, as on a
# fresh Debian machine). Extra "command:package" pairs may be passed.
orsanto_install() {
  local missing=() pair
  for pair in x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64 wine:wine \
              /usr/lib/wine/wine64:wine64 Xvfb:xvfb xauth:xauth cmake:cmake \
              /usr/src/googletest/CMakeLists.txt:googletest cppcheck:cppcheck \
              clang-tidy:clang-tidy clang:clang ld.lld:lld llvm-dlltool:llvm \
              llvm-readobj:llvm wixl:wixl msiinfo:msitools \
              osslsigncode:osslsigncode openssl:openssl python3:python3 "$@"; do
    local cmd=${pair%%:*} pkg=${pair#*:}
    if [[ $cmd == /* ]]; then [[ -e $cmd ]] && continue
    else command -v "$cmd" >/dev/null 2>&1 && continue; fi
    missing+=("$pkg")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  orsanto_log "installing ${missing[*]}"
  local sudo=""
  [[ $(id -u) -ne 0 ]] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Extra arguments go to the configure step (for example
# -DCMAKE_BUILD_TYPE=Release).
orsanto_build() {
  orsanto_log "building (preset mingw)"
  cmake --preset mingw -S "$ORSANTO_ROOT" -B "$ORSANTO_BUILD_DIR" "$@" >/dev/null
  local status=0
  cmake --build "$ORSANTO_BUILD_DIR" -j2 >"$ORSANTO_BUILD_DIR/build.log" 2>&1 || status=$?
  grep -E 'error|warning:' "$ORSANTO_BUILD_DIR/build.log" || true
  return $status
}

# Starts a private Xvfb on a free display and exports DISPLAY.
orsanto_start_display() {
  local displayfile
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
  ORSANTO_XVFB_PID=$!
  local i
  for i in $(seq 100); do
    [[ -s $displayfile ]] && break
    sleep 0.1
  done
  export DISPLAY=:$(tr -d '\n' <"$displayfile")
  rm -f "$displayfile"
  [[ $DISPLAY != ":" ]] || { orsanto_log "Xvfb did not start"; return 1; }
}

# The prefix every run copies, made once per machine. Drive N: stands for a
# share of another host (Wine reports it as remote when its server starts
# with the setting); tests of jobs on network drives use it.
orsanto_make_wine_template() {
  if [[ ! -f $ORSANTO_TEMPLATE/system.reg ]]; then
    orsanto_log "creating the Wine template prefix (once)"
    rm -rf "$ORSANTO_TEMPLATE"
    mkdir -p "$(dirname "$ORSANTO_TEMPLATE")"
    WINEPREFIX=$ORSANTO_TEMPLATE wineboot -i >/dev/null 2>&1
    WINEPREFIX=$ORSANTO_TEMPLATE wineserver -w
  fi
  [[ -L $ORSANTO_TEMPLATE/dosdevices/n: ]] && return 0
  mkdir -p "$ORSANTO_TEMPLATE/drive_c/orsanto-network"
  WINEPREFIX=$ORSANTO_TEMPLATE wine reg add 'HKLM\Software\Wine\Drives' /v n: /d network /f >/dev/null 2>&1
  WINEPREFIX=$ORSANTO_TEMPLATE wineserver -w
  ln -sfn ../drive_c/orsanto-network "$ORSANTO_TEMPLATE/dosdevices/n:"
}

# A private prefix for this run, copied from the template, with its own
# wineserver kept running.
orsanto_start_wine() {
  orsanto_make_wine_template
  export WINEPREFIX
  WINEPREFIX=$(mktemp -d /tmp/orsanto-wine.XXXXXX)
  cp -a "$ORSANTO_TEMPLATE/." "$WINEPREFIX/"
  # Keep one wineserver for the whole run: every program starts faster.
  wineserver -p
  # Start Wine's own services now, so that they do not hold on to the
  # output pipe of the first test program that happens to start them.
  wine cmd /c exit >/dev/null 2>&1 </dev/null
}

# Test slots: each has its own Xvfb display, Wine prefix and wineserver, so
# tests in different slots share no registry, event, log, clipboard or
# foreground. Slot i's settings are in $ORSANTO_SLOTS_DIR/i.env, which
# scripts/in-slot.sh reads for the slot CTest hands a test; CTest learns of
# the slots from $ORSANTO_SLOTS_DIR/resources.json. Slot 1 is also this
# shell's own environment. Started side by side: each takes a few seconds.
orsanto_start_slots() {
  local count=$1 i
  orsanto_make_wine_template
  export ORSANTO_SLOTS_DIR
  ORSANTO_SLOTS_DIR=$(mktemp -d /tmp/orsanto-slots.XXXXXX)
  for i in $(seq "$count"); do
    ( set -eE
      trap 'echo "failed: $BASH_COMMAND (exit $?)" >&2' ERR
      orsanto_start_display
      orsanto_start_wine
      printf 'export DISPLAY=%s WINEPREFIX=%s\nORSANTO_XVFB_PID=%s\n' \
        "$DISPLAY" "$WINEPREFIX" "$ORSANTO_XVFB_PID" >"$ORSANTO_SLOTS_DIR/$i.env" ) 2>"$ORSANTO_SLOTS_DIR/$i.log" &
  done
  wait
  local ids=()
  for i in $(seq "$count"); do
    if [[ ! -f $ORSANTO_SLOTS_DIR/$i.env ]]; then
      orsanto_log "test slot $i did not start:"
      cat "$ORSANTO_SLOTS_DIR/$i.log" >&2
      return 1
    fi
    ids+=("{\"id\": \"$i\", \"slots\": 1}")
  done
  local IFS=,
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"wine": [%s]}]}\n' "${ids[*]}" \
    >"$ORSANTO_SLOTS_DIR/resources.json"
  source "$ORSANTO_SLOTS_DIR/1.env"
}

# Ends one prefix's wineserver and removes the prefix.
orsanto_end_wine() {
  [[ -n $1 && $1 == /tmp/orsanto-wine.* ]] || return 0
  WINEPREFIX=$1 wineserver -k 2>/dev/null || true
  WINEPREFIX=$1 wineserver -w 2>/dev/null || true
  rm -rf "$1"
}

orsanto_end_display() {
  [[ -n $1 ]] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

orsanto_cleanup() {
  if [[ -n ${ORSANTO_SLOTS_DIR:-} && -d $ORSANTO_SLOTS_DIR ]]; then
    local env
    for env in "$ORSANTO_SLOTS_DIR"/*.env; do
      [[ -f $env ]] || continue
      ( source "$env"; orsanto_end_wine "$WINEPREFIX"; orsanto_end_display "$ORSANTO_XVFB_PID" )
    done
    rm -rf "$ORSANTO_SLOTS_DIR"
    return 0
  fi
  orsanto_end_wine "${WINEPREFIX:-}"
  orsanto_end_display "${ORSANTO_XVFB_PID:-}"
}

# The installer properties of the table of settings, one per line, in the
# table's order: the first word of every line that opens a row
# ({L"NAME", ...) of core/settings_table.cpp (given as $1).
orsanto_setting_properties() {
  sed -n '/^const SettingRow kSettingRows/,/^};/s/^    {L"\([A-Z]\+\)",.*/\1/p' "$1"
}

# A Windows program's or library's file version and the languages of its
# version block, as the installer reads them, tab-separated ("3.4.10.0<TAB>0"
# for 3.4.10, language neutral); fails with the reason when it has none.
orsanto_file_version() {
  python3 "$ORSANTO_ROOT/scripts/file-version.py" "$1"
}

#!/usr/bin/env bash
# packager_test.sh configure|install CMAKE SOURCE BUILD - what a packager does with the tree.
#   configure: a fresh Release configure of the source; no compile command may carry -Werror.
#   install:   `cmake --install BUILD` into a scratch prefix: the program, every built plug-in
#              of the system (no test plug-in) and the demo, where init looks beside the
#              program; then that prefix's pexhost makes a new system with all of them.
set -euo pipefail
what=$1 cmake=$2 source=$3 build=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

case $what in
configure)
  "$cmake" -S "$source" -B "$scratch/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
  if grep -q -- '-Werror' "$scratch/release/compile_commands.json"; then
    echo "a plain Release configure compiles with -Werror" >&2
    exit 1
  fi
  ;;
install)
  prefix=$scratch/prefix
  "$cmake" --install "$build" --prefix "$prefix" >/dev/null
  fail() { echo "$*" >&2; exit 1; }
  [ -x "$prefix/bin/pexhost" ] || fail "no bin/pexhost"
  [ -f "$prefix/share/pexhost/demo/system.ini" ] || fail "no demo in share/pexhost/demo"
  [ ! -e "$prefix/share/pexhost/demo/tools" ] || fail "the demo's generators were installed"
  "$prefix/bin/pexhost" init "$scratch/system"
  for plugin in "$build"/plugins/{PELLIX,DOVEPICK,WRENPICK,PELLSRCH}.PEX; do
    [ -f "$plugin" ] || continue
    name=$(basename "$plugin")
    [ -f "$prefix/lib/pexhost/plugins/$name" ] || fail "$name is not in lib/pexhost/plugins"
    [ -f "$scratch/system/D/PB/PEX/$name" ] || fail "init did not install $name"
  done
  for test_plugin in PEXTEST MSGTEST RDRTEST; do
    [ ! -e "$prefix/lib/pexhost/plugins/$test_plugin.PEX" ] || fail "$test_plugin.PEX was installed"
  done
  [ -f "$scratch/system/system.ini" ] || fail "init made no system"
  ;;
esac

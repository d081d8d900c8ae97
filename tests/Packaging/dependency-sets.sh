#!/usr/bin/env bash
# The two sets of packages in scripts/install-deps (building and running; the tests on top) are the
# ones the README's "What needs which package" shows, and no package is in both.
#
#   dependency-sets.sh SOURCE
set -uo pipefail
source=$(cd "$1" && pwd)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

run=$("$source/scripts/install-deps" --list-run) || fail "install-deps --list-run"
test=$("$source/scripts/install-deps" --list-test) || fail "install-deps --list-test"
[ -n "$run" ] && [ -n "$test" ] || fail "both sets hold packages"
# The README's bullet for a set: from its first line to the next bullet or blank line.
bullet() { awk -v start="$1" 'index($0, start) == 1 { on = 1 } on && /^$/ { exit } on && /^- / && index($0, start) != 1 { exit } on' "$source/README.md" | tr '\n' ' '; }
readme_run=$(bullet '- Building and running (`make run`')
readme_test=$(bullet '- The tests, benchmarks and tools')
[ -n "$readme_run" ] || fail "the README shows the set for make run"
[ -n "$readme_test" ] || fail "the README shows the set for make test"
listed() { grep -o '`[^`]*`' <<<"$1" | tr -d '`' | grep -v -e '^make ' -e '^scripts/' | sort; }
diff <(sort <<<"$run") <(listed "$readme_run") >&2 || fail "the README's set for make run differs from install-deps' (< script, > README)"
diff <(sort <<<"$test") <(listed "$readme_test") >&2 || fail "the README's set for make test differs from install-deps' (< script, > README)"
both=$(comm -12 <(sort <<<"$run") <(sort <<<"$test"))
[ -z "$both" ] || fail "in both sets: $both"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "dependency sets: every check passed"

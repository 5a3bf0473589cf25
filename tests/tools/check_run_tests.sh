#!/bin/sh
# tools/run-tests.sh on a CTest directory of its own: two passing tests and one that
# fails. The report holds the failing test's line and its output, and CTest's
# summary; no line of a passing test, no start line. All passing, it holds the
# summary alone and the status is 0.
#
#   check_run_tests.sh RUN_TESTS WORK
set -u
run_tests=$1
work=$2
fail() { echo "check_run_tests: $*"; exit 1; }

rm -rf "$work" && mkdir -p "$work/some-fail" "$work/all-pass" || exit 1
cat > "$work/some-fail/CTestTestfile.cmake" <<'END'
add_test(first_passes sh -c "echo quiet-first")
add_test(fails sh -c "echo the-failure-says-this; exit 3")
add_test(second_passes sh -c "echo quiet-second")
END
cat > "$work/all-pass/CTestTestfile.cmake" <<'END'
add_test(only_passes sh -c "echo quiet-only")
END

report=$("$run_tests" "$work/some-fail" 2 2>&1)
status=$?
[ "$status" -ne 0 ] || fail "a failing test gave status 0"
printf '%s\n' "$report" | grep -q 'Test *#[0-9]*: fails .*Failed' || fail "no line for the failing test:
$report"
printf '%s\n' "$report" | grep -qx 'the-failure-says-this' || fail "the failing test's output is missing:
$report"
printf '%s\n' "$report" | grep -q '67% tests passed, 1 tests failed out of 3' || fail "no summary:
$report"
printf '%s\n' "$report" | grep -q 'passes\|quiet-\|Start ' && fail "a passing test or a start line is shown:
$report"
[ -s "$work/some-fail/Testing/ctest-output.log" ] || fail "the whole output is not kept"

report=$("$run_tests" "$work/all-pass" 2 2>&1) || fail "all tests passing gave status $?:
$report"
printf '%s\n' "$report" | grep -q '100% tests passed, 0 tests failed out of 1' || fail "no summary:
$report"
printf '%s\n' "$report" | grep -q 'only_passes\|quiet-' && fail "a passing test is shown:
$report"
lines=$(printf '%s\n' "$report" | grep -c .)
[ "$lines" -le 4 ] || fail "$lines lines for one passing test:
$report"
exit 0

#!/bin/bash
# Runs test programs whole: each as one process with all its tests in order,
# as a developer runs one. CTest gives every test a process of its own, so a
# test that leaves program-wide state behind (a global pointing at something
# released, a queued message, a playing stream) fails only here.
#
# Arguments: <program>|<working folder> ... (the unit programs, from CMake).
# DV_WHOLE_SEED=n shuffles each program's tests with seed n.
# The demo data's slowest suites (about 45 s of its 55) are left out; CTest
# runs them on their own all the same.
slow_demo='DemoZoneFrame.*:DemoMapTravel.*:DemoZoneSound.*:DemoShop.*:DemoData.*:DemoMenus.*:DemoConversation.*'

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
for entry in "$@"; do
    program=${entry%%|*}
    folder=${entry#*|}
    args=()
    [ "$(basename "$program")" = test_demodata ] && args+=("--gtest_filter=-$slow_demo")
    [ -n "$DV_WHOLE_SEED" ] && args+=(--gtest_shuffle "--gtest_random_seed=$DV_WHOLE_SEED")
    (cd "$folder" && "$program" "${args[@]}") >"$log" 2>&1
    code=$?
    if [ $code -eq 0 ]; then
        echo "passed whole: $program"
    else
        tail -n 40 "$log"
        echo "FAILED whole (exit $code): $program ${args[*]}"
        status=1
    fi
done
exit $status

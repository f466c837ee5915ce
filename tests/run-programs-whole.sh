#!/bin/bash
# Runs test programs whole: each as one process with all its tests in order,
# as a developer runs one. CTest gives every test a process of its own, so a
# test that leaves program-wide state behind (a global pointing at something
# released, a queued message, a playing stream) fails only here.
#
# Arguments: <program>|<working folder> ... (the unit programs, from CMake).
# DV_WHOLE_SEED=n shuffles each program's tests with seed n.
# DV_WHOLE_JOBS=n runs n programs at once (one by default).
# The demo data's slowest suites (about 45 s of its 55) are left out; CTest
# runs them on their own all the same.
slow_demo='DemoZoneFrame.*:DemoMapTravel.*:DemoZoneSound.*:DemoShop.*:DemoData.*:DemoMenus.*:DemoConversation.*'

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# One program, whole; its output goes to its own log, its verdict to stdout.
run_one() {
    local index=$1 program=${2%%|*} folder=${2#*|}
    local args=() log="$logs/$index.log"
    [ "$(basename "$program")" = test_demodata ] && args+=("--gtest_filter=-$slow_demo")
    [ -n "$DV_WHOLE_SEED" ] && args+=(--gtest_shuffle "--gtest_random_seed=$DV_WHOLE_SEED")
    (cd "$folder" && "$program" "${args[@]}") >"$log" 2>&1
    local code=$?
    if [ $code -eq 0 ]; then
        echo "passed whole: $program"
    else
        tail -n 40 "$log"
        echo "FAILED whole (exit $code): $program ${args[*]}"
        touch "$logs/failed"
    fi
}

jobs=${DV_WHOLE_JOBS:-1}
index=0
for entry in "$@"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n
    done
    if [ "$jobs" -eq 1 ]; then
        run_one $index "$entry"
    else
        run_one $index "$entry" >"$logs/$index.out" &
    fi
    index=$((index + 1))
done
wait
# The verdicts of programs run at once, in the order given.
for ((i = 0; i < index; i++)); do
    [ -f "$logs/$i.out" ] && cat "$logs/$i.out"
done
[ ! -f "$logs/failed" ]

#!/usr/bin/env bash
# The layer check against small trees with one include each: upward includes and GUI headers
# in the core fail with a message naming the file, the include and the rule; the rest pass.
set -uo pipefail
project=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# file | its one line | expected exit status | a fragment the output must hold
cases=(
    'src/files/Bad.cpp|#include "log/LogFile.h"|1|src/files/Bad.cpp:1: #include "log/LogFile.h" goes up: layer "files" may use only base, platform, config, files'
    'src/base/Bad.h|#include "update/UpdateWorkflow.h"|1|layer "base" may use only base ('
    'tests/platform/BadTest.cpp|#include "config/ConfigFixture.h"|1|tests/platform/BadTest.cpp:1:'
    'src/update/Bad.cpp|#include <QWidget>|1|reaches into the GUI: layer "update" is core'
    'src/net/Bad.cpp|#include <QtWidgets/QDialog>|1|reaches into the GUI'
    'src/window/Good.cpp|#include <QWidget>|0|every include follows the layer order'
    'src/window/Good.cpp|#include "base/DateTime.h"|0|every include follows the layer order'
    'src/log/Good.cpp|#include "log/RigaLog.h"|0|every include follows the layer order'
    'src/update/Good.cpp|#include "support/TestEnvironment.h"|0|every include follows the layer order'
)
for entry in "${cases[@]}"; do
    IFS='|' read -r file line status fragment <<<"$entry"
    rm -rf "$work/tree" && mkdir -p "$work/tree/src" "$work/tree/$(dirname "$file")"
    cp "$project/src/layers.txt" "$work/tree/src/"
    printf '%s\n' "$line" >"$work/tree/$file"
    output=$(bash "$project/scripts/check-layers" "$work/tree" 2>&1)
    actual=$?
    if [ "$actual" != "$status" ] || [[ $output != *"$fragment"* ]]; then
        echo "FAILED: $file with '$line': exit $actual (expected $status); output:"
        echo "$output"
        failures=$((failures + 1))
    fi
done
echo "$((${#cases[@]} - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# check-identical.sh <old tavo-eval> <new tavo-eval> <eval.tsv>: types every prefix of the file with
# both builds, on a fresh seed and after a learning pass, with the sentence guesses of the decoder
# and of the statistical model, and fails unless every keystroke's candidate list is
# byte-identical.
set -euo pipefail
old="$1" new="$2" tsv="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for mode in fresh learned model model-learned; do
    flag=()
    case "$mode" in
    learned) flag=(--learned) ;;
    model) flag=(--sentence-model) ;;
    model-learned) flag=(--learned --sentence-model) ;;
    esac
    "$old" "$tsv" "${flag[@]}" --dump "$work/old-$mode" >/dev/null
    "$new" "$tsv" "${flag[@]}" --dump "$work/new-$mode" >/dev/null
    if cmp -s "$work/old-$mode" "$work/new-$mode"; then
        echo "$mode: $(wc -l <"$work/new-$mode") keystrokes identical"
    else
        echo "$mode: candidate lists differ; first difference:"
        diff "$work/old-$mode" "$work/new-$mode" | head -6 || true
        status=1
    fi
done
exit $status

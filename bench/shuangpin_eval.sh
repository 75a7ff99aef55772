#!/usr/bin/env bash
# shuangpin_eval.sh <build-dir> <file.tsv> [layout…]: converts the file's lines through
# `tavo --pipe --no-learn`, once typed in full pinyin and once per layout as two keys a syllable,
# and prints how many lines come out exactly as the file's text (Space takes the first candidate
# each time, so this is the first-candidate accuracy of a whole line).
set -euo pipefail
build="$1"; file="$2"; shift 2
layouts=("$@")
[ ${#layouts[@]} -gt 0 ] || layouts=(microsoft xiaohe)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cut -f3 "$file" > "$work/expected"
total=$(wc -l < "$work/expected")
score() {
    local hits
    hits=$(paste -d '\t' "$1" "$work/expected" | awk -F'\t' '$1 == $2' | wc -l)
    awk -v h="$hits" -v t="$total" 'BEGIN { printf "%d/%d = %.1f%%", h, t, 100 * h / t }'
}
cut -f1 "$file" | "$build/tavo/tavo" --pipe --no-learn > "$work/full"
echo "full pinyin: $(score "$work/full")"
for layout in "${layouts[@]}"; do
    "$build/bench/tavo-shuangpin-keys" "$layout" < "$file" > "$work/keys.$layout"
    "$build/tavo/tavo" --pipe --no-learn --shuangpin "$layout" < "$work/keys.$layout" \
        > "$work/out.$layout"
    echo "$layout: $(score "$work/out.$layout")"
done

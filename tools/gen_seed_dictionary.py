#!/usr/bin/env python3
"""Generates tavocore/data/seed_dictionary.tsv, the system dictionary the seed
database is built from: simplified TAB pinyin TAB freq TAB is_primary.

Run: python3 tools/gen_seed_dictionary.py --npm-dir DIR   (see tools/README.md)
"""

import collections
import math

import lexsources as src

TARGET_ROWS = 200_000

# Mapping of counts (on the Android scale) onto the stored frequency: linear in
# log(count) from FREQ_FLOOR_COUNT (and below) at FREQ_REAL_MIN up to
# FREQ_CEIL_COUNT (and above) at FREQ_MAX. Words that only have a placeholder
# count take the values 1..FREQ_REAL_MIN-1, below every word with a real count.
# These four numbers are the knobs to tune against conversion accuracy.
FREQ_FLOOR_COUNT = 1.0
FREQ_CEIL_COUNT = 5_000_000.0
FREQ_REAL_MIN = 4
FREQ_MAX = 10_000

PLACEHOLDER_MAX = 3  # jieba counts up to this carry no information
# A standard reading of a character without any count of its own gets this
# share of the character's count (at most the smallest counted reading).
RARE_READING_SHARE = 0.01
ARTEFACTS = {"回复日期"}  # forum page header, not language

# Readings that must come out right; checked, not forced.
EXPECTED = [("银行", "yin hang"), ("长大", "zhang da"), ("重新", "chong xin"),
            ("行长", "hang zhang"), ("会计", "kuai ji"), ("了", "le"), ("行", "xing"),
            ("行", "hang")]


def scale_group(text):
    """Words are scaled per length; the Android data stops at four characters."""
    return min(len(text), 4)


def jieba_scales(android_totals, jieba):
    """Per length, the geometric mean of Android count / jieba count over the
    words both sources count."""
    sums = collections.defaultdict(float)
    ns = collections.Counter()
    for text in sorted(android_totals):
        count = jieba.get(text, (None, 0))[1]
        if count > PLACEHOLDER_MAX:
            g = scale_group(text)
            sums[g] += math.log(android_totals[text]) - math.log(count)
            ns[g] += 1
    return {g: math.exp(sums[g] / ns[g]) for g in sorted(ns)}


def blended_totals(android_totals, jieba, scales):
    """{text: count on the Android scale} for every text with a real count."""
    out = {}
    for text, total in android_totals.items():
        count = jieba.get(text, (None, 0))[1]
        if count > PLACEHOLDER_MAX:
            out[text] = math.exp((math.log(total) + math.log(count * scales[scale_group(text)])) / 2)
        else:
            out[text] = float(total)
    for text, (_, count) in jieba.items():
        if text not in out and count > PLACEHOLDER_MAX:
            out[text] = count * scales[scale_group(text)]
    return out


def char_rows(chars, unihan, android, known, totals):
    """{(char, reading): count} and {char: primary reading} for every common character."""
    per_reading = collections.defaultdict(dict)
    for (text, reading), count in android.items():
        if len(text) == 1 and count > 0 and src.plausible(known, text, reading):
            per_reading[text][reading] = count
    rows, primary = {}, {}
    for ch in sorted(chars):
        counted = per_reading.get(ch, {})
        readings = src.standard_readings(unihan, ch)
        readings += sorted(r for r in counted if r not in readings)
        if not readings:
            continue
        pinlu = {r: c for r, c in src.pinlu_counts(unihan, ch).items() if r in readings}
        # A character nobody counted still gets its readings, at the lowest real value.
        total = totals.get(ch, FREQ_FLOOR_COUNT)
        # Android splits when it counts two readings or more; otherwise the
        # Hanyu Pinlu counts do; failing both, the one counted reading takes all.
        if len(counted) >= 2 or (counted and len(pinlu) < 2):
            weights = counted
        else:
            weights = pinlu
        if weights:
            primary[ch] = min(weights, key=lambda r: (-weights[r], r))
        else:
            first = src.mandarin_first(unihan, ch)
            primary[ch] = first if first in readings else readings[0]
        weight_sum = sum(weights.values())
        split = {r: total * weights[r] / weight_sum for r in weights} or {primary[ch]: total}
        # An uncounted reading never outranks a counted one of the same character.
        rare = min([total * RARE_READING_SHARE] + list(split.values()))
        for r in readings:
            rows[(ch, r)] = split.get(r, rare)
    return rows, primary


def word_readings(text, android_by_text, jieba, known):
    """[(reading, share)] for a word: the Android readings split by their counts,
    else jieba's reading when every syllable is a known one."""
    counted = android_by_text.get(text)
    if counted:
        total = sum(counted.values())
        return [(r, c / total) for r, c in sorted(counted.items())]
    reading = jieba.get(text, (None, 0))[0]
    if reading is not None and src.plausible(known, text, reading):
        return [(reading, 1.0)]
    return []


def to_freq(count):
    return src.log_scale(count, FREQ_FLOOR_COUNT, FREQ_CEIL_COUNT, FREQ_REAL_MIN, FREQ_MAX)


def main():
    args = src.parse_args(__doc__.splitlines()[0],
                          src.repo_path("tavocore", "data", "seed_dictionary.tsv"))
    unihan = src.load_unihan(args.unihan_dir, ["kTGH", "kGB0", "kHanyuPinlu"] +
                             list(src.READING_FIELDS))
    android = src.load_android(args.android_dict)
    jieba = src.load_pinyin_pro(args.npm_dir)
    common = src.common_chars(unihan)
    known = src.known_readings(unihan, android)

    android_by_text = collections.defaultdict(dict)
    for (text, reading), count in android.items():
        if (count > 0 and text not in ARTEFACTS and all(c in common for c in text)
                and src.plausible(known, text, reading)):
            android_by_text[text][reading] = count
    android_totals = {t: sum(r.values()) for t, r in android_by_text.items()}
    scales = jieba_scales(android_totals, jieba)
    totals = blended_totals(android_totals, jieba, scales)

    counts, primary = char_rows(common, unihan, android, known, totals)
    rows = {key: to_freq(c) for key, c in counts.items()}
    placeholders = []
    words = sorted(t for t in set(android_by_text) | set(jieba)
                   if len(t) >= 2 and t not in ARTEFACTS and all(c in common for c in t))
    for text in words:
        readings = word_readings(text, android_by_text, jieba, known)
        if text in totals:
            for reading, share in readings:
                rows[(text, reading)] = to_freq(totals[text] * share)
        elif readings:
            placeholders.append((text, readings[0][0], jieba[text][1]))

    # Placeholder words fill what is left of the target, likelier ones first:
    # higher placeholder, shorter, made of more common characters.
    def char_strength(text):
        return min(totals.get(c, 0.0) for c in text)

    placeholders.sort(key=lambda p: (-p[2], len(p[0]), -char_strength(p[0]), p[0], p[1]))
    room = max(0, TARGET_ROWS - len(rows))
    for text, reading, count in placeholders[:room]:
        rows[(text, reading)] = max(1, min(count, FREQ_REAL_MIN - 1))

    def mark(text, reading):
        first = reading.split()[0]
        return int(first == primary.get(text[0], first))

    lines = sorted(((t, r, f) for (t, r), f in rows.items()), key=lambda x: (-x[2], x[0], x[1]))
    lines = lines[:TARGET_ROWS]
    present = {(t, r) for t, r, _ in lines}
    missing = [e for e in EXPECTED if e not in present]
    assert not missing, missing
    for text, reading, freq in lines:
        assert 1 <= freq <= FREQ_MAX and len(reading.split()) == len(text)
        assert all(s in src.SYLLABLES for s in reading.split())
    src.write_text(args.output,
                   "".join(f"{t}\t{r}\t{f}\t{mark(t, r)}\n" for t, r, f in lines))


if __name__ == "__main__":
    main()

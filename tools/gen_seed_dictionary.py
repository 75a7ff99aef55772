#!/usr/bin/env python3
"""Generates tavocore/data/seed_dictionary.tsv, the system dictionary the seed
database is built from: simplified TAB pinyin TAB freq TAB is_primary.

Run: python3 tools/gen_seed_dictionary.py --npm-dir DIR   (see tools/README.md)
"""

import collections
import math
import re

import lexsources as src

TARGET_ROWS = 200_000

# Mapping of counts (on the Android scale) onto the stored frequency: a power
# law, freq = FREQ_MAX * (count / FREQ_CEIL_COUNT) ** FREQ_EXPONENT, clamped to
# FREQ_REAL_MIN..FREQ_MAX. The sentence decoder scores a word by the log of its
# freq, so a power law keeps count ratios visible there (a count ratio of 7 is
# one step of its score) where a log mapping flattened them. FREQ_CEIL_COUNT is
# about the largest count (的 de). Words that only have a placeholder count take
# the values 1..FREQ_REAL_MIN-1, below every word with a real count. Chosen by
# measuring conversion accuracy; see tools/README.md.
FREQ_CEIL_COUNT = 1_000_000.0
FREQ_EXPONENT = 0.7
FREQ_REAL_MIN = 4
FREQ_MAX = 10_000
# Count of a character that no source counts.
UNCOUNTED_CHAR_COUNT = 1.0

# Weight of the Android count where both sources count a text (blending in log
# space); the jieba count only fills in what the Android data lacks.
ANDROID_WEIGHT = 1.0
# How many placeholder-only jieba words fill in after the counted ones: a few
# thousand add needed words (斜体, 换页), more let rare words break sentences.
PLACEHOLDER_ROWS = 5_000
# The engine's own primary-reading table has this many characters.
ENGINE_PRIMARY_COUNT = 104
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
            out[text] = math.exp(ANDROID_WEIGHT * math.log(total) + (1 - ANDROID_WEIGHT) *
                                 math.log(count * scales[scale_group(text)]))
        else:
            out[text] = float(total)
    for text, (_, count) in jieba.items():
        if text not in out and count > PLACEHOLDER_MAX:
            out[text] = count * scales[scale_group(text)]
    return out


def engine_primary_readings():
    """{char: reading} from the engine's own primary-reading table, which decides primary
    readings wherever the engine computes them; the seed agrees with it."""
    path = src.repo_path("tavocore", "src", "char_freq.cpp")
    with open(path, encoding="utf-8") as f:
        table = dict(re.findall(r"\{U'(.)', \"([a-z]+)\"\}", f.read()))
    assert len(table) == ENGINE_PRIMARY_COUNT, len(table)
    return table


def char_rows(chars, unihan, android, known, totals):
    """{(char, reading): count} and {char: primary reading} for every common character."""
    engine_primary = engine_primary_readings()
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
        total = totals.get(ch, UNCOUNTED_CHAR_COUNT)
        # Android splits when it counts two readings or more; otherwise the
        # Hanyu Pinlu counts do; failing both, the one counted reading takes all.
        if len(counted) >= 2 or (counted and len(pinlu) < 2):
            weights = counted
        else:
            weights = pinlu
        if weights:
            top = min(weights, key=lambda r: (-weights[r], r))
        else:
            first = src.mandarin_first(unihan, ch)
            top = first if first in readings else readings[0]
        # The engine's table decides where it has the character (调 diao, 模 mu, 曾 zeng).
        primary[ch] = engine_primary[ch] if engine_primary.get(ch) in readings else top
        weight_sum = sum(weights.values())
        split = {r: total * weights[r] / weight_sum for r in weights} or {top: total}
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
    scaled = FREQ_MAX * (min(count, FREQ_CEIL_COUNT) / FREQ_CEIL_COUNT) ** FREQ_EXPONENT
    return max(FREQ_REAL_MIN, int(round(scaled)))


def seed_lines(unihan, android, jieba):
    """[(text, reading, freq, is_primary)] in output order."""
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
    room = max(0, min(TARGET_ROWS - len(rows), PLACEHOLDER_ROWS))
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
    return [(t, r, f, mark(t, r)) for t, r, f in lines]


def main():
    args = src.parse_args(__doc__.splitlines()[0],
                          src.repo_path("tavocore", "data", "seed_dictionary.tsv"))
    unihan = src.load_unihan(args.unihan_dir, ["kTGH", "kGB0", "kHanyuPinlu"] +
                             list(src.READING_FIELDS))
    android = src.load_android(args.android_dict)
    jieba = src.load_pinyin_pro(args.npm_dir)
    lines = seed_lines(unihan, android, jieba)
    src.write_text(args.output, "".join(f"{t}\t{r}\t{f}\t{p}\n" for t, r, f, p in lines))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Generates tavocore/data/builtin_lexicon.txt: the most common characters under
their common readings and the most common words, as reading TAB text TAB freq.

Run: python3 tools/gen_builtin_lexicon.py --npm-dir DIR   (see tools/README.md)
"""

import collections

import lexsources as src

CHAR_ENTRIES = 600  # one-character lines wanted (a character may fill several)
WORD_ENTRIES = 2500
# A further reading of a character counts as common when it carries at least
# this share of the character's count (行 hang has 8%, 的 di 0.03%).
READING_SHARE = 0.03
FREQ_MIN, FREQ_MAX = 200, 2000
ARTEFACTS = {"回复日期"}  # forum page header, not language
# Readings the lexicon must get right; checked, not forced.
EXPECTED = [("yin hang", "银行"), ("zhang da", "长大"), ("chong xin", "重新"), ("le", "了"),
            ("ni hao", "你好"), ("zhi dao", "知道"), ("xing", "行"), ("hang", "行")]


def single_chars(android, unihan, known):
    common = src.common_chars(unihan)
    per_char = collections.defaultdict(dict)
    for (text, reading), count in android.items():
        if len(text) == 1 and text in common and src.plausible(known, text, reading):
            per_char[text][reading] = count
    totals = {c: sum(r.values()) for c, r in per_char.items()}
    entries = []
    for ch in sorted(per_char, key=lambda c: (-totals[c], ord(c))):
        if len(entries) >= CHAR_ENTRIES:
            break
        for reading, count in sorted(per_char[ch].items(), key=lambda rc: (-rc[1], rc[0])):
            if count >= READING_SHARE * totals[ch]:
                entries.append((reading, ch, count))
    return entries


def words(android, unihan, known):
    common = src.common_chars(unihan)
    best = {}
    for (text, reading), count in sorted(android.items()):
        if (2 <= len(text) <= 4 and text not in ARTEFACTS and all(c in common for c in text)
                and src.plausible(known, text, reading)):
            if text not in best or count > best[text][1]:
                best[text] = (reading, count)
    ranked = sorted(best, key=lambda t: (-best[t][1], t))[:WORD_ENTRIES]
    return [(best[t][0], t, best[t][1]) for t in ranked]


def scaled(entries):
    counts = [c for _, _, c in entries]
    lo, hi = min(counts), max(counts)
    return [(r, t, src.log_scale(c, lo, hi, FREQ_MIN, FREQ_MAX)) for r, t, c in entries]


def main():
    args = src.parse_args(__doc__.splitlines()[0],
                          src.repo_path("tavocore", "data", "builtin_lexicon.txt"))
    unihan = src.load_unihan(args.unihan_dir, ["kTGH", "kGB0", "kHanyuPinlu"] +
                             list(src.READING_FIELDS))
    android = src.load_android(args.android_dict)
    known = src.known_readings(unihan, android)
    chars = sorted(scaled(single_chars(android, unihan, known)), key=lambda e: (e[0], -e[2], e[1]))
    word_lines = sorted(scaled(words(android, unihan, known)), key=lambda e: (e[0], -e[2], e[1]))
    lines = chars + word_lines
    present = {(r, t) for r, t, _ in lines}
    missing = [e for e in EXPECTED if e not in present]
    assert not missing, missing
    for reading, _, _ in lines:
        assert all(s in src.SYLLABLES for s in reading.split())
    src.write_text(args.output, "".join(f"{r}\t{t}\t{f}\n" for r, t, f in lines))


if __name__ == "__main__":
    main()

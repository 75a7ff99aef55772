#!/usr/bin/env python3
"""Writes the evaluation set of abbreviations with zh, ch and sh written out.

The rule was fixed before any tuning: cut the hanzi of every dev line into the seed dictionary's
words by forward maximum matching (4 characters down to 2; a character no word starts is skipped),
and keep each distinct word of 2 to 4 characters whose most frequent reading in the seed holds a
syllable beginning with zh, ch or sh. The word is typed as the initials of that reading, zh, ch and
sh as two letters. Lines are written in the dev set's own format (input, reading, text, source).

usage: make_compound_initials_set.py <dev.tsv> <seed_dictionary.tsv> <out.tsv>
"""
import sys


def seed_readings(path):
    best = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 3:
                continue
            text, reading, freq = fields[0], fields[1], int(fields[2])
            if 2 <= len(text) <= 4 and (text not in best or freq > best[text][1]):
                best[text] = (reading, freq)
    return {text: reading for text, (reading, _) in best.items()}


def initials(reading):
    out = ""
    for syllable in reading.split():
        out += syllable[:2] if syllable[:2] in ("zh", "ch", "sh") else syllable[0]
    return out


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    readings = seed_readings(sys.argv[2])
    seen = set()
    rows = []
    with open(sys.argv[1], encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 3:
                continue
            hanzi, source = fields[2], fields[3] if len(fields) > 3 else ""
            pos = 0
            while pos < len(hanzi):
                for size in (4, 3, 2):
                    word = hanzi[pos:pos + size]
                    if len(word) == size and word in readings:
                        reading = readings[word]
                        if word not in seen and any(
                                s[:2] in ("zh", "ch", "sh") for s in reading.split()):
                            seen.add(word)
                            rows.append((initials(reading), reading, word, source))
                        pos += size
                        break
                else:
                    pos += 1
    with open(sys.argv[3], "w", encoding="utf-8") as out:
        for row in rows:
            out.write("\t".join(row) + "\n")
    print(f"{len(rows)} words", file=sys.stderr)


if __name__ == "__main__":
    main()

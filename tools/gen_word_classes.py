#!/usr/bin/env python3
"""Generates tavocore/data/word_classes.txt, the part-of-speech classes of the
seed dictionary's words and how strongly one class leads to the next, for the
statistical sentence model.

Run: python3 tools/gen_word_classes.py [--jieba-dir DIR]   (see tools/README.md)

Output (UTF-8, '\\n' line ends, tab-separated, sorted):
  C  <tag> <tag> ...                 the class tags, in index order
  S  <tag> <shape> <value>           start of a sentence -> first word
  T  <tag> <shape> <tag> <shape> <value>   word -> next word
  W  <tag>  <word> <word> ...        the words of a tag (DEFAULT_TAG words omitted)
A shape is 1 for a single character and 2 for a longer word. A value is the
pointwise mutual information log P(next | previous) - log P(next) in
hundredths of a nat, rounded; pairs the source never saw are absent.
"""

import argparse
import ast
import math
import os
import sys

DEFAULT_JIEBA_DIR = "/usr/lib/python3/dist-packages/jieba"
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SEED = os.path.join(ROOT, "tavocore", "data", "seed_dictionary.tsv")
OUTPUT = os.path.join(ROOT, "tavocore", "data", "word_classes.txt")

# The commonest tag of the seed's words; its words are left out of the file and
# every word the file does not name reads as this tag.
DEFAULT_TAG = "n"
# Transitions rarer than this (as a probability) are left out: they read as
# unseen, which the engine floors.
MIN_PROB = 1e-6
# The boundary states of the source's tagger: a word of several characters
# starts in B and ends in E; a single character is S at both ends.
START_STATE = {1: "S", 2: "B"}
END_STATE = {1: "S", 2: "E"}


def literal_table(path):
    """A Python file holding one dictionary literal `P={...}`, read without
    executing it."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return ast.literal_eval(text[text.index("{"):])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--jieba-dir", default=DEFAULT_JIEBA_DIR,
                        help="the installed jieba package (dict.txt, posseg/)")
    parser.add_argument("--seed", default=SEED)
    parser.add_argument("--output", default=OUTPUT)
    args = parser.parse_args()

    trans = literal_table(os.path.join(args.jieba_dir, "posseg", "prob_trans.py"))
    start = literal_table(os.path.join(args.jieba_dir, "posseg", "prob_start.py"))
    tags = sorted({t for (_, t) in trans})
    classes = [(t, s) for t in tags for s in (1, 2)]

    # Word-level chain: the class of the next word given the class of this one.
    step = {}
    for c1 in classes:
        row = trans.get((END_STATE[c1[1]], c1[0]), {})
        probs = {c2: math.exp(row[(START_STATE[c2[1]], c2[0])])
                 for c2 in classes if (START_STATE[c2[1]], c2[0]) in row}
        total = sum(probs.values())
        step[c1] = {c2: p / total for c2, p in probs.items()} if total > 0 else {}
    first = {c: math.exp(start[(START_STATE[c[1]], c[0])]) for c in classes
             if (START_STATE[c[1]], c[0]) in start and start[(START_STATE[c[1]], c[0])] > -1e9}
    total = sum(first.values())
    first = {c: p / total for c, p in first.items()}

    # How often each class occurs: the chain's stationary distribution.
    pi = dict(first)
    for _ in range(500):
        nxt = {c: 0.0 for c in classes}
        for c1, p1 in pi.items():
            for c2, p in step[c1].items():
                nxt[c2] += p1 * p
        mass = sum(nxt.values())
        pi = {c: p / mass for c, p in nxt.items() if p > 0}

    def pmi(p, c2):
        return round(100 * (math.log(p) - math.log(pi[c2])))

    lines = ["C\t" + " ".join(tags)]
    for c2 in sorted(first):
        if first[c2] >= MIN_PROB and c2 in pi:
            lines.append(f"S\t{c2[0]}\t{c2[1]}\t{pmi(first[c2], c2)}")
    for c1 in classes:
        for c2 in sorted(step[c1]):
            if step[c1][c2] >= MIN_PROB and c2 in pi:
                lines.append(f"T\t{c1[0]}\t{c1[1]}\t{c2[0]}\t{c2[1]}\t{pmi(step[c1][c2], c2)}")

    tag_of = {}
    with open(os.path.join(args.jieba_dir, "dict.txt"), encoding="utf-8") as f:
        for row in f:
            parts = row.split()
            if len(parts) >= 3:
                tag_of[parts[0]] = parts[2]
    words = {}
    with open(args.seed, encoding="utf-8") as f:
        for row in f:
            text = row.split("\t", 1)[0]
            tag = tag_of.get(text, DEFAULT_TAG)
            if tag != DEFAULT_TAG and tag in tags:
                words.setdefault(tag, set()).add(text)
    for tag in sorted(words):
        lines.append(f"W\t{tag}\t" + " ".join(sorted(words[tag])))

    with open(args.output, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    print(f"{args.output}: {len(tags)} tags, "
          f"{sum(len(w) for w in words.values())} words named", file=sys.stderr)


if __name__ == "__main__":
    main()

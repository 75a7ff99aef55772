"""Shared loaders for the lexicon generators.

Reads the three permissive sources (see tools/README.md) into plain dicts and
normalises every reading to the engine's toneless spelling. Every function here
is deterministic: callers sort before they emit, so no output depends on the
order of dicts or sets.
"""

import argparse
import bz2
import collections
import json
import math
import os
import re
import sys
import unicodedata

DEFAULT_ANDROID_DICT = "/usr/share/rime-data/pinyin_simp.dict.yaml"
DEFAULT_UNIHAN_DIR = "/usr/share/unicode"
PINYIN_PRO_JSON = os.path.join("node_modules", "@pinyin-pro", "data", "json", "complete.json")

# The engine's syllable table (419 spellings); a reading is usable only if every
# syllable is one of these in canonical form.
SYLLABLES = frozenset(
    """
    a ai an ang ao e ei en eng er o ou
    zha zhai zhan zhang zhao zhe zhei zhen zheng zhi zhong zhou zhu zhua zhuai zhuan zhuang zhui zhun zhuo
    cha chai chan chang chao che chen cheng chi chong chou chu chua chuai chuan chuang chui chun chuo
    sha shai shan shang shao she shei shen sheng shi shou shu shua shuai shuan shuang shui shun shuo
    ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu
    pa pai pan pang pao pei pen peng pi pian piao pie pin ping po pou pu
    m ma mai man mang mao me mei men meng mi mian miao mie min ming miu mo mou mu
    fa fan fang fei fen feng fo fou fu
    da dai dan dang dao de dei den deng di dian diao die ding diu dong dou du duan dui dun duo
    ta tai tan tang tao te tei teng ti tian tiao tie ting tong tou tu tuan tui tun tuo
    na nai nan nang nao ne nei nen neng ni nian niang niao nie nin ning niu nong nou nu nuan nue nuo nv nve
    la lai lan lang lao le lei leng li lia lian liang liao lie lin ling liu lo long lou lu luan lue lun luo lv lve
    ga gai gan gang gao ge gei gen geng gong gou gu gua guai guan guang gui gun guo
    ka kai kan kang kao ke kei ken keng kong kou ku kua kuai kuan kuang kui kun kuo
    ha hai han hang hao he hei hen heng hong hou hu hua huai huan huang hui hun huo
    ji jia jian jiang jiao jie jin jing jiong jiu ju juan jue jun jv jve
    qi qia qian qiang qiao qie qin qing qiong qiu qu quan que qun qv qve
    xi xia xian xiang xiao xie xin xing xiong xiu xu xuan xue xun xv xve
    ran rang rao re ren reng ri rong rou ru rua ruan rui run ruo
    za zai zan zang zao ze zei zen zeng zi zong zou zu zuan zui zun zuo
    ca cai can cang cao ce cen ceng ci cong cou cu cuan cui cun cuo
    sa sai san sang sao se sen seng si song sou su suan sui sun suo
    ya yan yang yao ye yi yin ying yo yong you yu yuan yue yun
    wa wai wan wang wei wen weng wo wu
    """.split()
)
assert len(SYLLABLES) == 419

# ü is spelled u after j, q, x, y and v after l and n.
_CANONICAL = {
    "jv": "ju", "qv": "qu", "xv": "xu", "yv": "yu",
    "jve": "jue", "qve": "que", "xve": "xue", "yve": "yue",
    "jvan": "juan", "qvan": "quan", "xvan": "xuan", "yvan": "yuan",
    "jvn": "jun", "qvn": "qun", "xvn": "xun", "yvn": "yun",
    "lue": "lve", "nue": "nve",
}
_TONE_MARKS = {"\u0300", "\u0301", "\u0304", "\u030c"}


def canonical_syllable(text):
    """Toneless canonical spelling of one (possibly toned) syllable, or None."""
    decomposed = unicodedata.normalize("NFD", text.strip().lower())
    plain = unicodedata.normalize("NFC", "".join(c for c in decomposed if c not in _TONE_MARKS))
    plain = plain.replace("ü", "v").rstrip("012345")
    plain = _CANONICAL.get(plain, plain)
    return plain if plain in SYLLABLES else None


def canonical_reading(text):
    """Space-separated canonical reading, or None when any syllable is invalid."""
    parts = text.split()
    out = [canonical_syllable(p) for p in parts]
    if not out or any(s is None for s in out):
        return None
    return " ".join(out)


def add_source_args(parser):
    parser.add_argument("--android-dict", default=DEFAULT_ANDROID_DICT,
                        help="pinyin_simp.dict.yaml from rime-data-pinyin-simp")
    parser.add_argument("--unihan-dir", default=DEFAULT_UNIHAN_DIR,
                        help="folder holding Unihan_*.txt.bz2 from unicode-data")
    parser.add_argument("--npm-dir", default=os.environ.get("TAVO_NPM_DIR"),
                        help="folder where @pinyin-pro/data was installed with npm "
                             "(default: $TAVO_NPM_DIR)")


def parse_args(description, output_default):
    parser = argparse.ArgumentParser(description=description)
    add_source_args(parser)
    parser.add_argument("--output", default=output_default)
    return parser.parse_args()


def repo_path(*parts):
    return os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), *parts)


def load_android(path):
    """{(text, reading): count} from the Android-derived dictionary.

    Rows whose reading has no syllable of the table are dropped; two rows that
    normalise to the same key keep the larger count.
    """
    rows = {}
    in_body = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not in_body:
                in_body = line == "..."
                continue
            fields = line.split("\t")
            if len(fields) != 3 or not fields[2].isdigit():
                continue
            text, reading, count = fields[0], canonical_reading(fields[1]), int(fields[2])
            if reading is None or len(reading.split()) != len(text):
                continue
            key = (text, reading)
            rows[key] = max(rows.get(key, 0), count)
    return rows


def load_pinyin_pro(npm_dir):
    """{text: (reading or None, count)} from the jieba-based word list.

    The list stores count * 1e-12; counts of 3 or less are placeholders.
    """
    if not npm_dir:
        sys.exit("error: pass --npm-dir (the folder where `npm install @pinyin-pro/data` ran)")
    with open(os.path.join(npm_dir, PINYIN_PRO_JSON), encoding="utf-8") as f:
        data = json.load(f)
    out = {}
    for text, (reading, weight) in data.items():
        canon = canonical_reading(reading)
        if canon is not None and len(canon.split()) != len(text):
            canon = None
        out[text] = (canon, int(round(weight * 1e12)))
    return out


def load_unihan(unihan_dir, fields):
    """{field: {char: raw value}} for the requested Unihan fields."""
    wanted = set(fields)
    out = {f: {} for f in fields}
    for name in sorted(os.listdir(unihan_dir)):
        if not (name.startswith("Unihan_") and name.endswith(".txt.bz2")):
            continue
        with bz2.open(os.path.join(unihan_dir, name), "rt", encoding="utf-8") as f:
            for line in f:
                if line.startswith("#"):
                    continue
                parts = line.rstrip("\n").split("\t")
                if len(parts) == 3 and parts[1] in wanted:
                    out[parts[1]][chr(int(parts[0][2:], 16))] = parts[2]
    return out


def tgh_index(unihan):
    """{char: index in the 2013 standard table}; asserts the table is complete."""
    index = {ch: int(v.split(":")[1]) for ch, v in unihan["kTGH"].items()}
    assert sorted(index.values()) == list(range(1, 8106)), "kTGH must number 1..8105"
    return index


def common_chars(unihan):
    """GB2312 plus the 2013 standard table."""
    return set(unihan["kGB0"]) | set(unihan["kTGH"])


def _readings_of(field, value):
    if field in ("kTGHZ2013", "kXHC1983"):
        raw = [r.split(":")[1] for r in value.split()]
        raw = [p for r in raw for p in r.split(",")]
    elif field == "kHanyuPinyin":
        raw = [p for r in value.split() for p in r.split(":")[1].split(",")]
    elif field == "kHanyuPinlu":
        raw = [r.split("(")[0] for r in value.split()]
    else:
        raw = value.split()
    out = []
    for r in raw:
        s = canonical_syllable(r)
        if s is not None and s not in out:
            out.append(s)
    return out


READING_FIELDS = ("kTGHZ2013", "kXHC1983", "kHanyuPinyin", "kMandarin")


def standard_readings(unihan, ch):
    """The character's readings from the first of READING_FIELDS that has any."""
    for field in READING_FIELDS:
        if ch in unihan[field]:
            readings = _readings_of(field, unihan[field][ch])
            if readings:
                return readings
    return []


# A reading the Android-derived data gives a character this often is in real use
# even where Unihan omits it (嗯 en, 诶 e); rarer ones are mostly radical names.
TRUSTED_ANDROID_COUNT = 1000


def known_readings(unihan, android):
    """{char: set of readings} from Unihan plus well-attested Android readings."""
    known = collections.defaultdict(set)
    for field in READING_FIELDS + ("kHanyuPinlu",):
        for ch, value in unihan[field].items():
            known[ch].update(_readings_of(field, value))
    for (text, reading), count in android.items():
        if len(text) == 1 and count >= TRUSTED_ANDROID_COUNT:
            known[text].add(reading)
    return known


def plausible(known, text, reading):
    """Every syllable is a known reading of its character."""
    return all(s in known.get(c, ()) for c, s in zip(text, reading.split()))


def pinlu_counts(unihan, ch):
    """{reading: count} from kHanyuPinlu (toned readings summed per toneless one)."""
    out = {}
    for item in unihan["kHanyuPinlu"].get(ch, "").split():
        m = re.fullmatch(r"(.+)\((\d+)\)", item)
        s = canonical_syllable(m.group(1)) if m else None
        if s is not None:
            out[s] = out.get(s, 0) + int(m.group(2))
    return out


def mandarin_first(unihan, ch):
    readings = _readings_of("kMandarin", unihan["kMandarin"].get(ch, ""))
    return readings[0] if readings else None


def log_scale(count, lo_count, hi_count, lo, hi):
    """Maps count in [lo_count, hi_count] onto [lo, hi] linearly in log space."""
    count = min(max(count, lo_count), hi_count)
    if hi_count <= lo_count:
        return hi
    t = (math.log(count) - math.log(lo_count)) / (math.log(hi_count) - math.log(lo_count))
    return int(round(lo + t * (hi - lo)))


def write_text(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)

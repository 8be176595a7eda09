#!/usr/bin/python3
"""The translation catalogs: what the tree marks, the pseudo-language, the
check of po/ and its update.

  catalogs.py pot OUT.pot [FILE...]  every text the tree (or the files) marks
  catalogs.py pseudo IN.pot OUT.po   the pseudo-language's catalog
  catalogs.py check                  po/ against the tree: exit 1 with the list
                                     of what is missing, fuzzy or left over
  catalogs.py update                 re-extract and merge every po/ file

The texts are found by xgettext with the keywords of platform/translation.h;
the catalogs are read and written with polib.
"""
import os
import re
import subprocess
import sys
import tempfile

import polib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LANGUAGES = ["nl", "de", "es", "fr", "it", "ca"]
PLURAL_FORMS = {
    "fr": "nplurals=2; plural=(n > 1);",
}
DEFAULT_PLURAL_FORMS = "nplurals=2; plural=(n != 1);"
DOMAIN = "vuzuzod-toolbox"

# Each area's folders; a text belongs to the area of the file that marks it.
AREAS = {
    "cli": ["cli", "platform/console"],
    "jobs": ["firmware", "database", "userpoints", "protocol", "app"],
    "system": ["core", "device", "formats", "platform/hidapi", "platform/posix", "platform"],
    "dialog": ["platform/qt", "platform/win32", "resources", "programs", "simulator"],
}
# The tests' own user interface shows nothing to an owner.
NOT_SHOWN = ["platform/scripted"]

XGETTEXT = ["xgettext", "--from-code=UTF-8", "-C", "--keyword=Tr", "--keyword=TrN:1,2",
            "--keyword=TrC:1c,2", "--keyword=N_", "--add-comments=TRANSLATORS:",
            "--package-name=" + DOMAIN, "--msgid-bugs-address=vuzuzod-toolbox@example.org"]


def area_of(path):
    """The area whose folder holds `path` (relative to the tree), the
    deepest folder first; None for files no area shows."""
    best, depth = None, -1
    for folder in NOT_SHOWN:
        if path.startswith(folder + "/"):
            return None
    for area, folders in AREAS.items():
        for folder in folders:
            if path.startswith(folder + "/") and folder.count("/") > depth:
                best, depth = area, folder.count("/")
    return best


def sources(area=None):
    found = []
    for top in sorted({f.split("/")[0] for folders in AREAS.values() for f in folders}):
        for folder, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), ROOT)
                owner = area_of(path)
                if owner and (area is None or owner == area):
                    found.append(path)
    return found


def extract(out, area=None, files=None):
    """Writes the texts that the tree (or one area, or the files given)
    marks to `out`; an area that marks nothing gives an empty template."""
    files = [os.path.abspath(f) for f in files] if files else sources(area)
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as listing:
        listing.write("\n".join(files) + "\n")
    try:
        subprocess.run(XGETTEXT + ["--force-po", "-f", listing.name, "-o", out], cwd=ROOT, check=True)
    finally:
        os.unlink(listing.name)


# printf placeholders, and xgettext's form of <inttypes.h> macros (%<PRIu64>).
PLACEHOLDER = re.compile(r"%(?:%|<[A-Za-z0-9_]+>|[-+ #0']*(?:\d+|\*)?(?:\.(?:\d+|\*)?)?"
                         r"(?:hh|h|ll|l|L|q|j|z|Z|t|I64|I32|I)?[diouxXeEfFgGaAcCsSpnm])")
ACCENTED = str.maketrans("aeiouyAEIOUYcnCN", "áéíóúýÁÉÍÓÚÝçñÇÑ")
PAD = "ø"


def pseudo_line(line):
    if not line:
        return line
    parts, last = [], 0
    for m in PLACEHOLDER.finditer(line):
        parts.append(line[last:m.start()].translate(ACCENTED))
        parts.append(m.group(0))
        last = m.end()
    parts.append(line[last:].translate(ACCENTED))
    padding = PAD * ((len(line) * 2 + 4) // 5)  # 40 %, rounded up
    return "⟪" + "".join(parts) + padding + "⟫"


def pseudo_text(text):
    return "\n".join(pseudo_line(line) for line in text.split("\n"))


def make_pseudo(pot_path, out):
    pot = polib.pofile(pot_path)
    po = polib.POFile()
    po.metadata = {
        "Project-Id-Version": DOMAIN,
        "PO-Revision-Date": "2026-01-01 00:00+0000",
        "Last-Translator": "scripts/catalogs.py",
        "Language-Team": "none",
        "Language": "pseudo",
        "MIME-Version": "1.0",
        "Content-Type": "text/plain; charset=UTF-8",
        "Content-Transfer-Encoding": "8bit",
        "Plural-Forms": DEFAULT_PLURAL_FORMS,
    }
    for entry in pot:
        made = polib.POEntry(msgid=entry.msgid, msgctxt=entry.msgctxt, flags=list(entry.flags))
        if entry.msgctxt == "decimal separator":
            # A number stays a number: its separator is data, not a text.
            made.msgstr = entry.msgid
        elif entry.msgid_plural:
            made.msgid_plural = entry.msgid_plural
            made.msgstr_plural = {0: pseudo_text(entry.msgid), 1: pseudo_text(entry.msgid_plural)}
        else:
            made.msgstr = pseudo_text(entry.msgid)
        po.append(made)
    po.save(out)


def key(entry):
    return (entry.msgctxt or "", entry.msgid)


def check():
    """Prints what po/ lacks against the tree; True when nothing."""
    problems = []
    with tempfile.TemporaryDirectory() as work:
        pot_path = os.path.join(work, "all.pot")
        extract(pot_path)
        marked = {key(e): e for e in polib.pofile(pot_path)}
        owners = {}
        for k, e in marked.items():
            areas = sorted({area_of(path) for path, _ in e.occurrences} - {None})
            owners[k] = areas or ["?"]
        for lang in LANGUAGES:
            translated = set()
            for area in AREAS:
                path = os.path.join(ROOT, "po", area, lang + ".po")
                if not os.path.exists(path):
                    continue
                rel = os.path.relpath(path, ROOT)
                result = subprocess.run(["msgfmt", "-c", "--check-format", "-o", os.devnull, path],
                                        capture_output=True, text=True)
                if result.returncode != 0:
                    problems.append(f"{rel}: msgfmt -c --check-format fails:\n{result.stderr.rstrip()}")
                po = polib.pofile(path)
                if po.metadata.get("Language") != lang:
                    problems.append(f"{rel}: its header names the language {po.metadata.get('Language')!r}")
                for e in po.obsolete_entries():
                    problems.append(f"{rel}: obsolete entry left over: {e.msgid!r}")
                for e in po:
                    if e.obsolete:
                        continue
                    if key(e) not in marked:
                        problems.append(f"{rel}: no longer marked in the tree: {e.msgid!r}")
                    elif "fuzzy" in e.flags:
                        problems.append(f"{rel}: fuzzy: {e.msgid!r}")
                    elif e.translated():
                        translated.add(key(e))
            missing = {}
            for k in marked:
                if k not in translated:
                    for area in owners[k]:
                        missing.setdefault(area, []).append(k)
            for area, keys in sorted(missing.items()):
                problems.append(f"po/{area}/{lang}.po: {len(keys)} marked texts not translated:")
                for ctxt, msgid in keys:
                    where = marked[(ctxt, msgid)].occurrences[0]
                    context = f" (context {ctxt!r})" if ctxt else ""
                    problems.append(f"    {msgid!r}{context}  [{where[0]}:{where[1]}]")
    for line in problems:
        print(line)
    if problems:
        print("To bring the catalogs up to date with the tree: scripts/update-po.sh", file=sys.stderr)
    return not problems


def update():
    """Re-extracts each area's texts and merges them into its catalogs; the
    entries the tree no longer marks are dropped."""
    with tempfile.TemporaryDirectory() as work:
        for area in AREAS:
            folder = os.path.join(ROOT, "po", area)
            if not os.path.isdir(folder):
                continue
            pot_path = os.path.join(work, area + ".pot")
            extract(pot_path, area)
            for lang in LANGUAGES:
                path = os.path.join(folder, lang + ".po")
                if not os.path.exists(path):
                    subprocess.run(["msginit", "--no-translator", "-l", lang + ".UTF-8", "-i", pot_path,
                                    "-o", path], check=True, capture_output=True)
                    po = polib.pofile(path)
                    po.metadata["Language"] = lang
                    po.metadata["Plural-Forms"] = PLURAL_FORMS.get(lang, DEFAULT_PLURAL_FORMS)
                    po.save(path)
                else:
                    subprocess.run(["msgmerge", "--quiet", "--update", "--backup=none", path, pot_path],
                                   check=True)
                subprocess.run(["msgattrib", "--no-obsolete", "-o", path, path], check=True)
                print(f"{os.path.relpath(path, ROOT)}: up to date with the tree")


def main(argv):
    if len(argv) >= 3 and argv[1] == "pot":
        extract(argv[2], files=argv[3:])
    elif len(argv) == 4 and argv[1] == "pseudo":
        make_pseudo(argv[2], argv[3])
    elif len(argv) == 2 and argv[1] == "check":
        return 0 if check() else 1
    elif len(argv) == 2 and argv[1] == "update":
        update()
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

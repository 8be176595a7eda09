#!/usr/bin/python3
"""scripts/catalogs.py check and update on a small tree of their own: the
check fails, naming area, language and text, for every fault a catalog can
have, and passes only for complete catalogs; update brings new texts in and
drops those no longer marked."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import polib

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                      "scripts", "catalogs.py")
LANGUAGES = ["nl", "de", "es", "fr", "it", "ca"]


class CatalogCheck(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        os.makedirs(os.path.join(self.root, "scripts"))
        shutil.copy(SCRIPT, os.path.join(self.root, "scripts"))
        self.mark("app/a.cpp", 'plat::Tr("Finished !"); plat::TrN("%u point", "%u points", n);'
                  ' plat::TrC("button", "Open");')
        self.mark("cli/c.cpp", 'plat::Tr("Usage: %s FILE");')
        for area in ("jobs", "cli"):
            os.makedirs(os.path.join(self.root, "po", area))

    def tearDown(self):
        shutil.rmtree(self.root)

    def mark(self, path, code):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write("void f(unsigned n) { " + code + " }\n")

    def run_script(self, command):
        return subprocess.run([sys.executable, os.path.join(self.root, "scripts", "catalogs.py"), command],
                              capture_output=True, text=True)

    def translate_all(self):
        for area in ("jobs", "cli"):
            for lang in LANGUAGES:
                path = os.path.join(self.root, "po", area, lang + ".po")
                po = polib.pofile(path)
                for e in po:
                    if e.msgid_plural:
                        e.msgstr_plural = {0: "[%s] " % lang + e.msgid, 1: "[%s] " % lang + e.msgid_plural}
                    else:
                        e.msgstr = "[%s] " % lang + e.msgid
                    if "fuzzy" in e.flags:
                        e.flags.remove("fuzzy")
                po.save(path)

    def entry(self, area, lang, msgid):
        path = os.path.join(self.root, "po", area, lang + ".po")
        po = polib.pofile(path)
        return path, po, po.find(msgid)

    def test_new_catalogs_list_every_missing_text_by_area_and_language(self):
        self.assertEqual(self.run_script("update").returncode, 0)
        for lang in LANGUAGES:
            po = polib.pofile(os.path.join(self.root, "po", "jobs", lang + ".po"))
            self.assertEqual(po.metadata["Language"], lang)
            self.assertIn("charset=UTF-8", po.metadata["Content-Type"])
        result = self.run_script("check")
        self.assertEqual(result.returncode, 1)
        self.assertIn("po/jobs/de.po: 3 marked texts not translated", result.stdout)
        self.assertIn("'Open' (context 'button')  [app/a.cpp:1]", result.stdout)
        self.assertIn("po/cli/fr.po: 1 marked texts not translated", result.stdout)

    def test_complete_catalogs_pass(self):
        self.run_script("update")
        self.translate_all()
        result = self.run_script("check")
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(result.stdout, "")

    def test_each_fault_of_a_catalog_fails_the_check_and_is_named(self):
        def fuzzy(po, e):
            e.flags.append("fuzzy")

        def placeholder(po, e):
            e.msgstr = "Utilisation : FICHIER"

        def leftover(po, e):
            po.append(polib.POEntry(msgid="Gone", msgstr="Weg"))

        def obsolete(po, e):
            po.append(polib.POEntry(msgid="Old", msgstr="Alt", obsolete=True))

        def latin1(po, e):
            po.metadata["Content-Type"] = "text/plain; charset=ISO-8859-1"

        def plural_rule(po, e):
            po.metadata["Plural-Forms"] = "nplurals=2; plural=(n != 1);"

        cases = [
            ("fuzzy", "jobs", "de", "Finished !", fuzzy, "po/jobs/de.po: fuzzy: 'Finished !'"),
            ("placeholders", "cli", "fr", "Usage: %s FILE", placeholder, "po/cli/fr.po: msgfmt -c --check-format fails"),
            ("left over", "jobs", "it", "Finished !", leftover, "po/jobs/it.po: no longer marked in the tree: 'Gone'"),
            ("obsolete", "jobs", "nl", "Finished !", obsolete, "po/jobs/nl.po: obsolete entry left over: 'Old'"),
            ("not UTF-8", "jobs", "ca", "Finished !", latin1, "po/jobs/ca.po: not UTF-8"),
            ("French plural rule", "jobs", "fr", "Finished !", plural_rule, "po/jobs/fr.po: Plural-Forms is"),
        ]
        for what, area, lang, msgid, spoil, expected in cases:
            with self.subTest(what):
                self.run_script("update")
                self.translate_all()
                path, po, e = self.entry(area, lang, msgid)
                spoil(po, e)
                po.save(path)
                result = self.run_script("check")
                self.assertEqual(result.returncode, 1, what)
                self.assertIn(expected, result.stdout)
                os.remove(path)

    def test_update_brings_new_texts_in_and_drops_texts_no_longer_marked(self):
        self.run_script("update")
        self.translate_all()
        self.mark("app/a.cpp", 'plat::Tr("Finished !"); plat::Tr("Erased");')
        self.run_script("update")
        _, po, e = self.entry("jobs", "de", "Erased")
        self.assertIsNotNone(e)
        self.assertEqual(e.msgstr, "")
        self.assertIsNone(po.find("Open", msgctxt="button"))
        self.assertEqual(po.find("Finished !").msgstr, "[de] Finished !")
        self.assertEqual(po.obsolete_entries(), [])
        result = self.run_script("check")
        self.assertEqual(result.returncode, 1)
        self.assertIn("'Erased'", result.stdout)


if __name__ == "__main__":
    unittest.main()

// The owner's language. Every text that a user can see goes through here,
// keyed by its English words; a text without a translation is shown as it
// stands, so English is always what it was.
//
// Texts that a file or a script reads back (point and map files, --json,
// --trace) never go through here.
#pragma once

namespace plat {

// Chooses the catalog for the run: `language` is a code such as "de" or
// "fr_FR"; empty or null follows VUZUZOD_LANGUAGE, then the system's own.
void SelectLanguage(const char* language);

// The code of the language chosen ("en" when none of ours fits).
const char* LanguageCode();

// The text in the chosen language. The result stays valid for the run.
const char* Tr(const char* english);

// The singular or plural form that `count` needs, in the chosen language.
const char* TrN(const char* singular, const char* plural, unsigned long count);

// For short English words that are translated differently by use: the
// context tells the translator which one is meant.
const char* TrC(const char* context, const char* english);

}  // namespace plat

// Marks a text for the catalog where it is stored in a table and translated
// where it is shown (with plat::Tr).
#define N_(english) english

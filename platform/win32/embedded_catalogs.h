// The catalogs compiled into the program itself, so that it stays one
// file: each language's .mo bytes, made by the build.
#pragma once

namespace win32catalogs {

struct EmbeddedCatalog {
    const char* code;  // null ends the table
    const unsigned char* begin;
    const unsigned char* end;
};

extern const EmbeddedCatalog kEmbeddedCatalogs[];

}  // namespace win32catalogs

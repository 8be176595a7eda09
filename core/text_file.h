// Reading the user's text files line by line, as every job does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace vz {

struct TextFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// Closed on every way out of the code that holds it.
using TextFile = std::unique_ptr<std::FILE, TextFileCloser>;

constexpr int kLineBufSize = 1000;

// The file at a UTF-8 path, as the C library reads text. Null when it
// cannot be opened; plat::LastError() then says why.
TextFile OpenTextFile(const char* path);
// The same, every byte as it is stored: for readers that take line ends themselves.
TextFile OpenByteFile(const char* path);

// Reads the next line, or the next 998 characters of a longer one, into
// lineBuf. False at the end of the file or on a read error.
bool ReadTextLine(std::FILE* file, char (&lineBuf)[kLineBufSize]);

// The line of its file that the last piece read belongs to, from 1, so
// that a message can say where a file is wrong; a long line read in pieces
// counts once.
struct TextLineCount {
    std::uint32_t line = 0;
    bool atLineStart = true;
};
void CountTextLine(TextLineCount* count, const char* lineBuf);

}  // namespace vz

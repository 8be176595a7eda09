#include "core/text_file.h"

#include <cstring>

#include "platform/kernel.h"

namespace vz {

// Through the seam: the C library's own fopen takes the code page's names
// on Windows, which cannot spell every folder a user has.
TextFile OpenTextFile(const char* path) { return TextFile(plat::OpenReadFile(path, plat::ReadMode::Text)); }
TextFile OpenByteFile(const char* path) { return TextFile(plat::OpenReadFile(path, plat::ReadMode::Bytes)); }

bool ReadTextLine(std::FILE* file, char (&lineBuf)[kLineBufSize]) {
    return std::fgets(lineBuf, kLineBufSize - 1, file) != nullptr;
}

void CountTextLine(TextLineCount* count, const char* lineBuf) {
    if (count->atLineStart) ++count->line;
    std::size_t length = std::strlen(lineBuf);
    count->atLineStart = length > 0 && lineBuf[length - 1] == '\n';
}

}  // namespace vz

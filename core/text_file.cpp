#include "core/text_file.h"

#include <cstring>

namespace vz {

TextFile OpenTextFile(const char* path) { return TextFile(std::fopen(path, "r")); }

bool ReadTextLine(std::FILE* file, char (&lineBuf)[kLineBufSize]) {
    return std::fgets(lineBuf, kLineBufSize - 1, file) != nullptr;
}

void CountTextLine(TextLineCount* count, const char* lineBuf) {
    if (count->atLineStart) ++count->line;
    std::size_t length = std::strlen(lineBuf);
    count->atLineStart = length > 0 && lineBuf[length - 1] == '\n';
}

}  // namespace vz

#include "core/text_file.h"

namespace vz {

TextFile OpenTextFile(const char* path) { return TextFile(std::fopen(path, "r")); }

bool ReadTextLine(std::FILE* file, char (&lineBuf)[kLineBufSize]) {
    return std::fgets(lineBuf, kLineBufSize - 1, file) != nullptr;
}

}  // namespace vz

#include "formats/zip_memory_io.h"

#include <cstring>
#include <new>

namespace vz {

namespace {

std::size_t Size(const ZipMemory& memory) { return memory.sink ? memory.sink->size() : memory.source.size(); }

voidpf ZCALLBACK Open(voidpf, const void* name, int) { return const_cast<void*>(name); }

uLong ZCALLBACK Read(voidpf, voidpf stream, void* buffer, uLong size) {
    auto& memory = *static_cast<ZipMemory*>(stream);
    const std::string_view bytes = memory.sink ? std::string_view(*memory.sink) : memory.source;
    if (memory.position >= bytes.size()) return 0;
    const std::size_t count = std::min<std::size_t>(size, bytes.size() - memory.position);
    std::memcpy(buffer, bytes.data() + memory.position, count);
    memory.position += count;
    return static_cast<uLong>(count);
}

// Overwrites or extends the text at the position: minizip goes back to a
// local header to fill in its sizes once the entry is written. Nothing may
// be thrown through the C library: running out of memory is a short write,
// which fails the archive.
uLong ZCALLBACK Write(voidpf, voidpf stream, const void* buffer, uLong size) {
    auto& memory = *static_cast<ZipMemory*>(stream);
    if (!memory.sink) return 0;
    try {
        std::string& bytes = *memory.sink;
        if (bytes.size() < memory.position + size) bytes.resize(memory.position + size);
        std::memcpy(bytes.data() + memory.position, buffer, size);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    memory.position += size;
    return size;
}

ZPOS64_T ZCALLBACK Tell(voidpf, voidpf stream) { return static_cast<ZipMemory*>(stream)->position; }

long ZCALLBACK Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto& memory = *static_cast<ZipMemory*>(stream);
    const std::size_t size = Size(memory);
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = memory.position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END) base = size;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET) return -1;
    // An offset from a damaged archive may be anything: past the end is an
    // error, not a wrap.
    if (offset > size || base > size - offset) return -1;
    memory.position = static_cast<std::size_t>(base + offset);
    return 0;
}

int ZCALLBACK Close(voidpf, voidpf) { return 0; }

int ZCALLBACK Error(voidpf, voidpf) { return 0; }

}  // namespace

zlib_filefunc64_def ZipMemoryFunctions() {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = Open;
    functions.zread_file = Read;
    functions.zwrite_file = Write;
    functions.ztell64_file = Tell;
    functions.zseek64_file = Seek;
    functions.zclose_file = Close;
    functions.zerror_file = Error;
    functions.opaque = nullptr;
    return functions;
}

}  // namespace vz

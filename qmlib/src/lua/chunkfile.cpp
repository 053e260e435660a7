// Script loader files over the C library's streams, until the engine's file
// layer takes this place.
#include "lua/chunkfile.h"

#include <cstdio>

// Wraps a C stream for the script loader and remembers the last byte delivered, by ChunkFileGetc
// or ChunkFileRead alike, so that ChunkFileUngetc can push it back without being told which it
// was.
struct ChunkFile
{
    std::FILE* stream = nullptr;
    int last = -1;
};

ChunkFile* ChunkFileOpen(const char* name, int mode)
{
    std::FILE* f = std::fopen(name, mode == kChunkFileBinary ? "rb" : "r");
    if (!f)
        return nullptr;
    auto* file = new ChunkFile;
    file->stream = f;
    return file;
}

void ChunkFileClose(ChunkFile* file)
{
    if (!file)
        return;
    if (file->stream)
        std::fclose(file->stream);
    delete file;
}

int ChunkFileGetc(ChunkFile* file)
{
    int c = std::fgetc(file->stream);
    file->last = c;
    return c;
}

void ChunkFileUngetc(ChunkFile* file)
{
    // After the end of the file or an earlier pushback there is no byte to return, and the call
    // does nothing. Clearing the field afterwards limits pushback to one byte between reads.
    if (file->last >= 0)
        std::ungetc(file->last, file->stream);
    file->last = -1;
}

int ChunkFileRead(ChunkFile* file, char* buffer, int n)
{
    size_t got = std::fread(buffer, 1, static_cast<size_t>(n), file->stream);
    if (got > 0)
        file->last = static_cast<unsigned char>(buffer[got - 1]);
    return static_cast<int>(got);
}

bool ChunkFileEof(ChunkFile* file)
{
    return std::feof(file->stream) != 0;
}

bool ChunkFileIsClosed(ChunkFile* file)
{
    return file->stream == nullptr;
}

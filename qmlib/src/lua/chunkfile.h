// The one place where the script loader touches files: luaL_loadfile (and so
// loadfile, dofile and require) reads through these calls, which map onto the
// engine's file layer so that scripts see asset names.
#pragma once

struct ChunkFile;

// Open modes of the file layer: text reading, binary reading.
constexpr int kChunkFileBinary = 0;
constexpr int kChunkFileText = 1;

// Opens a name for reading; null when it cannot be opened (errno tells why).
ChunkFile* ChunkFileOpen(const char* name, int mode);
void ChunkFileClose(ChunkFile* file);
// Next byte as 0..255, or -1 at the end.
int ChunkFileGetc(ChunkFile* file);
// Makes the last byte read come again.
void ChunkFileUngetc(ChunkFile* file);
int ChunkFileRead(ChunkFile* file, char* buffer, int n);
bool ChunkFileEof(ChunkFile* file);
bool ChunkFileIsClosed(ChunkFile* file);

// Input streams over a chunk reader, with one- and two-byte look-ahead.
#pragma once

#include "lua/object.h"

#define EOZ (-1) // end of stream

struct ZIO
{
    size_t n;      // bytes still unread in the current block
    const char* p; // current position in the block
    lua_Chunkreader reader;
    void* data;
    const char* name;
    int wide; // set for a UTF-16 little-endian source
};

#define zgetc(z) (((z)->n--) > 0 ? int((unsigned char)(*(z)->p++)) : luaZ_fill(z))

void luaZ_init(ZIO* z, lua_Chunkreader reader, void* data, const char* name);
size_t luaZ_read(ZIO* z, void* b, size_t n);
int luaZ_lookahead(ZIO* z);
int luaZ_lookahead16(ZIO* z);
int luaZ_fill(ZIO* z);

struct Mbuffer;
char* luaZ_openspace(lua_State* L, Mbuffer* buff, size_t n);

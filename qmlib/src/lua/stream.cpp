// Chunk input: blocks from a reader, look-ahead and the scanner's growable buffer.
#include "lua/stream.h"

#include "lua/memory.h"
#include "lua/state.h"

#include <cstring>

int luaZ_fill(ZIO* z)
{
    size_t size = 0;
    const char* buff = z->reader(nullptr, z->data, &size);
    if (buff == nullptr || size == 0)
    {
        z->n = 0;
        return EOZ;
    }
    z->n = size - 1;
    z->p = buff;
    return int((unsigned char)(*(z->p++)));
}

static bool ensure_block(ZIO* z)
{
    if (z->n == 0)
    {
        if (luaZ_fill(z) == EOZ)
            return false;
        z->n++; // step back over the byte that filling consumed
        z->p--;
    }
    return true;
}

int luaZ_lookahead(ZIO* z)
{
    if (!ensure_block(z))
        return EOZ;
    return int((unsigned char)(*z->p));
}

// The next two bytes as one little-endian unit. When the block holds a single byte the
// stream is taken as not starting with a byte-order mark (the high byte reads as 0).
int luaZ_lookahead16(ZIO* z)
{
    if (!ensure_block(z))
        return EOZ;
    int lo = (unsigned char)z->p[0];
    int hi = z->n >= 2 ? (unsigned char)z->p[1] : 0;
    return lo | (hi << 8);
}

void luaZ_init(ZIO* z, lua_Chunkreader reader, void* data, const char* name)
{
    z->reader = reader;
    z->data = data;
    z->name = name;
    z->n = 0;
    z->p = nullptr;
    z->wide = 0;
}

size_t luaZ_read(ZIO* z, void* b, size_t n)
{
    while (n)
    {
        if (!ensure_block(z))
            return n; // bytes missing at the end
        size_t m = (n <= z->n) ? n : z->n;
        memcpy(b, z->p, m);
        z->n -= m;
        z->p += m;
        b = static_cast<char*>(b) + m;
        n -= m;
    }
    return 0;
}

char* luaZ_openspace(lua_State* L, Mbuffer* buff, size_t n)
{
    if (n > buff->size)
    {
        if (n < 32)
            n = 32;
        // tells the memory hook that the scanner buffer grows, also when growing fails
        struct TagGuard
        {
            lua_State* L;
            int old;
            ~TagGuard() { L->alloctag = old; }
        } guard{L, L->alloctag};
        L->alloctag = 1;
        buff->buffer = static_cast<char*>(luaM_realloc(L, buff->buffer, buff->size, n));
        buff->size = n;
    }
    return buff->buffer;
}

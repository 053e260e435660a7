// qmluac: compiles a script source, lists its instructions and writes precompiled chunks.
//   qmluac [-l] [-p] [-o output] [-n chunkname] source
//   -l  list the instructions of every function
//   -p  only check the source (no output file)
//   -o  output file (default "luac.out"); "-" writes to standard output
//   -n  chunk name used in messages and debug information (default "@" + source)
#include "lua/listing.h"
#include "lua/lua.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

struct Source
{
    std::vector<char> bytes;
    bool done = false;
};

const char* read_all(lua_State*, void* ud, size_t* size)
{
    Source* s = static_cast<Source*>(ud);
    if (s->done || s->bytes.empty())
    {
        *size = 0;
        return nullptr;
    }
    s->done = true;
    *size = s->bytes.size();
    return s->bytes.data();
}

int write_file(lua_State*, const void* p, size_t size, void* ud)
{
    return fwrite(p, 1, size, static_cast<FILE*>(ud)) == size ? 0 : 1;
}

bool load_file(const char* name, std::vector<char>& out)
{
    FILE* f = strcmp(name, "-") == 0 ? stdin : fopen(name, "rb");
    if (f == nullptr)
        return false;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.insert(out.end(), buf, buf + n);
    if (f != stdin)
        fclose(f);
    return true;
}

int usage()
{
    fprintf(stderr, "usage: qmluac [-l] [-p] [-o output] [-n chunkname] source\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool list = false, parseonly = false;
    const char* output = "luac.out";
    const char* source = nullptr;
    std::string chunkname;
    for (int i = 1; i < argc; i++)
    {
        if (strcmp(argv[i], "-l") == 0)
            list = true;
        else if (strcmp(argv[i], "-p") == 0)
            parseonly = true;
        else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (strcmp(argv[i], "-n") == 0 && i + 1 < argc)
            chunkname = argv[++i];
        else if (argv[i][0] == '-' && argv[i][1] != '\0')
            return usage();
        else if (source == nullptr)
            source = argv[i];
        else
            return usage();
    }
    if (source == nullptr)
        return usage();
    Source src;
    if (!load_file(source, src.bytes))
    {
        fprintf(stderr, "qmluac: cannot open %s\n", source);
        return 1;
    }
    if (chunkname.empty())
        chunkname = std::string("@") + source;
    lua_State* L = lua_open();
    if (L == nullptr)
    {
        fprintf(stderr, "qmluac: not enough memory\n");
        return 1;
    }
    int status = lua_load(L, read_all, &src, chunkname.c_str());
    if (status != 0)
    {
        const char* msg = lua_tostring(L, -1);
        fprintf(stderr, "qmluac: %s\n", msg ? msg : "(error object is not a string)");
        lua_close(L);
        return 1;
    }
    if (list)
    {
        std::string text;
        luaP_listfunction(L, true, text);
        fputs(text.c_str(), stdout);
    }
    int rc = 0;
    if (!parseonly && !(list && strcmp(output, "luac.out") == 0))
    {
        FILE* f = strcmp(output, "-") == 0 ? stdout : fopen(output, "wb");
        // a failed write stops the dump but does not change lua_dump's answer; the stream knows
        if (f == nullptr || !lua_dump(L, write_file, f) || ferror(f))
        {
            fprintf(stderr, "qmluac: cannot write %s\n", output);
            rc = 1;
        }
        if (f != nullptr && f != stdout && fclose(f) != 0)
        {
            fprintf(stderr, "qmluac: cannot write %s\n", output);
            rc = 1;
        }
    }
    lua_close(L);
    return rc;
}

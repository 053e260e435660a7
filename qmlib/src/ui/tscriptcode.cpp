/*
 * Turns a script file into a compiled chunk that is shared through the asset manager. A request
 * first looks for a living asset under the file name; failing that, it compiles the file in a
 * scratch state, dumps the function to bytes and registers the result. Asset maps reach the same
 * path through a load hook installed during static initialisation.
 */
#include "ui/tscriptcode.h"

#include <string>

#include "base/log.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"

namespace
{

const char kDefaultCodePath[] = "assets/?;../?;?";

// lua_dump delivers the chunk in pieces, so each one is appended to the string behind data.
int AppendChunk(lua_State*, const void* bytes, size_t size, void* data)
{
    static_cast<std::string*>(data)->append(static_cast<const char*>(bytes), size);
    return 0;
}

std::shared_ptr<TAsset> LoadScriptAsset(const TString& loadName)
{
    // With no error pointer passed, a compile failure ends up in the log.
    return TScriptCode::Get(loadName, TString(), nullptr);
}

// Asset maps load "lua" names as script code.
const bool kScriptKindRegistered = []
{
    TAssetKindHooks hooks;
    hooks.classId = TScriptCode::ClassId;
    hooks.load = LoadScriptAsset;
    SetAssetKindHooks(kAssetScript, hooks);
    return true;
}();

} // namespace

static const char kScriptCodeClassTag = 0;
const TClassId TScriptCode::ClassId = &kScriptCodeClassTag;

TScriptCode::TScriptCode(const TString& code, int size) : mCode(code), mSize(size) {}

TScriptCode::~TScriptCode() = default;

std::shared_ptr<TScriptCode> TScriptCode::Get(const TString& file, const TString& path, TString* error)
{
    if (file.Length() == 0)
        return nullptr;
    TAssetManager* manager = GetAssetManager();
    if (manager)
    {
        std::shared_ptr<TAsset> found = manager->FindAsset(file);
        std::shared_ptr<TScriptCode> code = AssetCast<TScriptCode>(found.get());
        if (code)
            return code;
    }

    // The file is only loaded here, not run, and the caller's own stack stays untouched.
    lua_State* L = lua_open();
    // The path reaches the scratch state as a value, never as script text.
    lua_pushstring(L, "LUA_PATH");
    lua_pushstring(L, path.Length() ? path.CStr() : kDefaultCodePath);
    lua_settable(L, LUA_GLOBALSINDEX);

    std::shared_ptr<TScriptCode> code;
    if (luaL_loadfile(L, file.CStr()) != 0)
    {
        // The compiler's message goes to a caller that asked for it, which
        // reports it; nobody else would.
        const char* msg = lua_tostring(L, -1);
        if (error)
            *error = msg ? msg : "";
        else
            WriteLog("Script '%s' could not be compiled: %s", file.CStr(), msg ? msg : "");
    }
    else
    {
        std::string bytes;
        lua_dump(L, AppendChunk, &bytes);
        // The size travels with the bytes because a chunk can contain zero bytes.
        int size = static_cast<int>(bytes.size());
        code = std::make_shared<TScriptCode>(TString(bytes.data(), size), size);
    }
    lua_close(L);

    // A failed compile registers nothing, so the next request tries the file again.
    if (code && manager)
        manager->AddAsset(file, code);
    return code;
}

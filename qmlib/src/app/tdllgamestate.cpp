#include "app/tdllgamestate.h"

#include "base/log.h"
#include "compat/system/hostprocess.h"
#include "files/assetindex.h"

#include <string>

namespace
{

bool EndsWith(const TString& s, const char* suffix)
{
    TString tail(suffix);
    int n = s.Length();
    int m = tail.Length();
    return n >= m && s.Substr(n - m) == tail;
}

// Native code is taken only from the program's own, installed folder tree: never
// from the per-user or all-users data folders, and only under the ".qmmod" suffix.
void* LoadInstalledModule(const TString& name)
{
    TString lower = name;
    lower.ToLower();
    if (!EndsWith(lower, ".qmmod") || lower.FindChar(':') >= 0)
        return nullptr;
    TString path = ResolvePath(name, true);
    if (path.Length() == 0 || path.At(0) == '@' || path.At(0) == '&')
        return nullptr;
    std::string exe = compat::GetExecutablePath();
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return nullptr;
    std::string folder = exe.substr(0, slash);
    std::string p(path.CStr());
    for (char& c : p)
        if (c == '\\')
            c = '/';
    if (!p.empty() && p[0] == '/')
    {
        if (p.compare(0, folder.size() + 1, folder + "/") != 0)
            return nullptr;
        p = p.substr(folder.size() + 1);
    }
    return compat::LoadModuleInFolder(folder, p);
}

} // namespace

TDllGameState::TDllGameState() : mRecord(new Record) {}

TDllGameState::~TDllGameState()
{
    if (mRecord->handler && mRecord->destroy)
        mRecord->destroy(mRecord->handler);
    if (mRecord->module)
        compat::FreeProgramModule(mRecord->module);
    delete mRecord;
}

bool TDllGameState::Load(TString logicalName)
{
    mRecord->module = LoadInstalledModule(logicalName);
    if (!mRecord->module)
        return false;
    mRecord->create =
        reinterpret_cast<TPluginCreateHandler>(compat::GetModuleSymbol(mRecord->module, "CreateHandler"));
    if (!mRecord->create)
    {
        WriteLog("Plug-in %s has no CreateHandler, not installed.", logicalName.CStr());
        return false;
    }
    mRecord->destroy =
        reinterpret_cast<TPluginDestroyHandler>(compat::GetModuleSymbol(mRecord->module, "DestroyHandler"));
    if (!mRecord->destroy)
    {
        WriteLog("Plug-in %s has no DestroyHandler, not installed.", logicalName.CStr());
        return false;
    }
    mRecord->handler = mRecord->create();
    return mRecord->handler != nullptr && mRecord->handler->table != nullptr;
}

bool TDllGameState::HandleEvent(const char* key, const char* value)
{
    TPluginHandler* h = mRecord->handler;
    return h && h->table->handleEvent ? h->table->handleEvent(h, key, value) : false;
}

const char* TDllGameState::GetValue(const char* key, const char* value)
{
    TPluginHandler* h = mRecord->handler;
    if (!h || !h->table->getValue)
        return value;
    const char* answer = h->table->getValue(h, key, value);
    if (!answer || answer == value)
        return value;
    // The module's text may not outlive the call; keep a copy of our own.
    mRecord->answer = answer;
    return mRecord->answer.c_str();
}

bool TDllGameState::QueryRestartMode()
{
    TPluginHandler* h = mRecord->handler;
    return h && h->table->queryRestartMode ? h->table->queryRestartMode(h) : false;
}

bool TDllGameState::QueryJumpToMenu()
{
    TPluginHandler* h = mRecord->handler;
    return h && h->table->queryJumpToMenu ? h->table->queryJumpToMenu(h) : false;
}

bool TDllGameState::QueryMuteGame()
{
    TPluginHandler* h = mRecord->handler;
    return h && h->table->queryMuteGame ? h->table->queryMuteGame(h) : false;
}

bool TDllGameState::QueryPaused()
{
    TPluginHandler* h = mRecord->handler;
    return h && h->table->queryPaused ? h->table->queryPaused(h) : false;
}

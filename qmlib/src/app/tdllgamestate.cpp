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

const char kPluginSuffix[] = ".qmmod";

// Loading a library runs its code at once: its constructors run inside the
// loader, before "CreateHandler" and "DestroyHandler" are even looked up, so
// refusing a module that lacks them protects nothing. Where the file lies is the
// only gate, and it stays narrow: a regular file named "*.qmmod" directly in the
// program's own asset folder. Never a file of the per-user or all-users data
// folders, of a pack, of a subfolder, or of the assets a "-wd=" folder brings
// (the index then names files there, outside the program's asset folder).
void* LoadInstalledModule(const TString& name, const std::string& folder)
{
    TString lower = name;
    lower.ToLower();
    if (!EndsWith(lower, kPluginSuffix) || lower.FindChar(':') >= 0)
        return nullptr;
    TString path = ResolvePath(name, true);
    if (path.Length() == 0 || path.At(0) == '@' || path.At(0) == '&')
        return nullptr;
    std::string p(path.CStr());
    for (char& c : p)
        if (c == '\\')
            c = '/';
    // The path the index holds, as the index found it: the file checked is the
    // file loaded.
    return compat::LoadModuleFileInFolder(folder, p, kPluginSuffix);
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

std::string TDllGameState::InstalledPluginFolder()
{
    std::string exe = compat::GetExecutablePath();
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash) + "/assets";
}

bool TDllGameState::Load(TString logicalName)
{
    return Load(logicalName, InstalledPluginFolder());
}

bool TDllGameState::Load(TString logicalName, const std::string& pluginFolder)
{
    mRecord->module = LoadInstalledModule(logicalName, pluginFolder);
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
    if (!mRecord->handler)
        return false;
    // Every operation goes through the table: an object without one is refused
    // and none of the operations is ever asked of it. Its module still frees it.
    if (!mRecord->handler->table)
    {
        WriteLog("Plug-in %s made a handler without its operations, not installed.", logicalName.CStr());
        return false;
    }
    mRecord->accepted = true;
    return true;
}

const TPluginHandlerTable* TDllGameState::Operations() const
{
    return mRecord->accepted ? mRecord->handler->table : nullptr;
}

bool TDllGameState::HandleEvent(const char* key, const char* value)
{
    const TPluginHandlerTable* t = Operations();
    return t && t->handleEvent ? t->handleEvent(mRecord->handler, key, value) : false;
}

const char* TDllGameState::GetValue(const char* key, const char* value)
{
    const TPluginHandlerTable* t = Operations();
    if (!t || !t->getValue)
        return value;
    const char* answer = t->getValue(mRecord->handler, key, value);
    if (!answer || answer == value)
        return value;
    // The module's text may not outlive the call; keep a copy of our own.
    mRecord->answer = answer;
    return mRecord->answer.c_str();
}

bool TDllGameState::QueryRestartMode()
{
    const TPluginHandlerTable* t = Operations();
    return t && t->queryRestartMode ? t->queryRestartMode(mRecord->handler) : false;
}

bool TDllGameState::QueryJumpToMenu()
{
    const TPluginHandlerTable* t = Operations();
    return t && t->queryJumpToMenu ? t->queryJumpToMenu(mRecord->handler) : false;
}

bool TDllGameState::QueryMuteGame()
{
    const TPluginHandlerTable* t = Operations();
    return t && t->queryMuteGame ? t->queryMuteGame(mRecord->handler) : false;
}

bool TDllGameState::QueryPaused()
{
    const TPluginHandlerTable* t = Operations();
    return t && t->queryPaused ? t->queryPaused(mRecord->handler) : false;
}

#include "app/tdllgamestate.h"

#include "base/log.h"
#include "compat/system/hostprocess.h"
#include "files/assetindex.h"
#include "files/platformutil.h"

#include <map>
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

// The modules loaded now, by the loader's handle, with the file each came from.
// The loader hands out one handle for one file however it was named (a link,
// a second hard link), and a second handler made from it would see every event
// twice: each file is installed once.
std::map<void*, std::string>& LoadedModules()
{
    static std::map<void*, std::string> modules;
    return modules;
}

// One line per refused plug-in, naming the file the name led to.
void Refuse(const std::string& file, const std::string& why)
{
    WriteLog("Plug-in %s not installed: %s", file.c_str(), why.c_str());
}

std::string Describe(const compat::ModuleLoad& load)
{
    return DescribeModuleRefusal(load, "the program's asset folder", kPluginSuffix);
}

// Loading a library runs its code at once: its constructors run inside the
// loader, before "CreateHandler" and "DestroyHandler" are even looked up, so
// refusing a module that lacks them protects nothing. Where the file lies is the
// only gate, and it stays narrow: a regular file named "*.qmmod" directly in the
// program's own asset folder. Never a file of the per-user or all-users data
// folders, of a pack, of a subfolder, or of the assets a "-wd=" folder brings
// (the index then names files there, outside the program's asset folder).
// On refusal the module is null and `file` names what was refused.
void* LoadInstalledModule(const TString& name, const std::string& folder, std::string& file)
{
    TString path = ResolvePath(name, true);
    file = path.Length() > 0 ? path.CStr() : name.CStr();
    if (path.Length() == 0)
    {
        Refuse(file, "no such file");
        return nullptr;
    }
    if (path.At(0) == '@' || path.At(0) == '&')
    {
        Refuse(file + " (" + name.CStr() + ")", "it lies in a pack or in memory, not in a file of its own");
        return nullptr;
    }
    TString lower = name;
    lower.ToLower();
    for (const char* root : {"user:", "common:", "desktop:", "::"})
    {
        if (lower.Find(root) == 0)
        {
            Refuse(file, "it lies in a data folder, not in the program's asset folder");
            return nullptr;
        }
    }
    if (!EndsWith(lower, kPluginSuffix))
    {
        compat::ModuleLoad refused;
        refused.refusal = compat::ModuleRefusal::kWrongSuffix;
        Refuse(file, Describe(refused));
        return nullptr;
    }
    std::string p(path.CStr());
    for (char& c : p)
        if (c == '\\')
            c = '/';
    // The path the index holds, as the index found it: the file checked is the
    // file loaded.
    compat::ModuleLoad load = compat::LoadModuleFileInFolder(folder, p, kPluginSuffix);
    // The real file; and, when a link led there, the name the folder lists.
    file = NameModuleFile(load);
    if (!load.module)
    {
        Refuse(file, Describe(load));
        return nullptr;
    }
    auto loaded = LoadedModules().find(load.module);
    if (loaded != LoadedModules().end())
    {
        Refuse(file, "it is the module already loaded from " + loaded->second);
        compat::FreeProgramModule(load.module);
        return nullptr;
    }
    LoadedModules()[load.module] = file;
    return load.module;
}

} // namespace

TDllGameState::TDllGameState() : mRecord(new Record) {}

TDllGameState::~TDllGameState()
{
    if (mRecord->handler && mRecord->destroy)
        mRecord->destroy(mRecord->handler);
    if (mRecord->module)
    {
        LoadedModules().erase(mRecord->module);
        compat::FreeProgramModule(mRecord->module);
    }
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
    std::string file;
    mRecord->module = LoadInstalledModule(logicalName, pluginFolder, file);
    if (!mRecord->module)
        return false;
    mRecord->create =
        reinterpret_cast<TPluginCreateHandler>(compat::GetModuleSymbol(mRecord->module, "CreateHandler"));
    if (!mRecord->create)
    {
        Refuse(file, "it has no CreateHandler");
        return false;
    }
    mRecord->destroy =
        reinterpret_cast<TPluginDestroyHandler>(compat::GetModuleSymbol(mRecord->module, "DestroyHandler"));
    if (!mRecord->destroy)
    {
        Refuse(file, "it has no DestroyHandler");
        return false;
    }
    mRecord->handler = mRecord->create();
    if (!mRecord->handler)
    {
        Refuse(file, "its CreateHandler made no handler");
        return false;
    }
    // Every operation goes through the table: an object without one is refused
    // and none of the operations is ever asked of it. Its module still frees it.
    if (!mRecord->handler->table)
    {
        Refuse(file, "its handler has no table of operations");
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

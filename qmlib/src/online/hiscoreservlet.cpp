/*
 * Connects the high-score client to an optional library that stands in for the HTTP server. Load
 * finds the library, looks up its entry points by name and creates one server, whose number is
 * passed to the later calls. If the library or a required entry point is missing, everything is
 * put back to null, IsLoaded stays false and requests go over HTTP. LoadLocalServer then describes
 * the game to the new server, from numbered settings or from the library's own definition file.
 * The game handle has to be in the state by then, because it is passed on at once.
 */
#include "online/hiscoreservlet.h"

#include <vector>

#include "app/tplatform.h"
#include "base/log.h"
#include "compat/system/hostprocess.h"
#include "files/platformutil.h"
#include "online/hiscorestate.h"
#include "online/tqmhiscores.h"

namespace
{

const char* const kServletFile = "qmservlet_stub.dll";

// The cast is not checked: `Fn` has to match the library's real signature, or the call goes wrong
// only when it is made.
template <typename Fn> Fn Symbol(void* module, const char* name)
{
    return reinterpret_cast<Fn>(compat::GetModuleSymbol(module, name));
}

// The values of the settings prefix1, prefix2, ... up to the first empty one.
std::vector<TString> NumberedSettings(const char* prefix)
{
    std::vector<TString> values;
    // A gap ends the list: with values for 1, 2 and 4, only the first two are returned.
    for (int i = 1;; ++i)
    {
        TString value = TPlatform::GetSetting(TString::Format("%s%d", prefix, i));
        if (value.Length() == 0)
            break;
        values.push_back(value);
    }
    return values;
}

} // namespace

HiscoreLocalServer::~HiscoreLocalServer()
{
    Unload();
}

bool HiscoreLocalServer::Load(const char* fileName)
{
    // Only from the program's own folder, by absolute path: a library of this
    // name anywhere on the search path is never picked up.
    compat::ModuleLoad load = compat::LoadModuleBesideProgram(fileName);
    std::string refused = OptionalModuleRefusal(load);
    if (!refused.empty())
        WriteLog("HiScores: %s; scores go over HTTP", refused.c_str());
    module = load.module;
    if (!module)
        return false;
    create = Symbol<CreateFn>(module, "HiscoreServer_CreateLocalServer");
    setServerInfo = Symbol<SetServerInfoFn>(module, "HiscoreServer_SetServerInfo");
    loadServerDefFile = Symbol<LoadServerDefFileFn>(module, "HiscoreServer_LoadServerDefFile");
    requestCategoryInformation =
        Symbol<RequestCategoryInformationFn>(module, "HiscoreServer_RequestCategoryInformation");
    requestScores = Symbol<RequestScoresFn>(module, "HiscoreServer_RequestScores");
    submitScore = Symbol<SubmitScoreFn>(module, "HiscoreServer_SubmitScore");
    submitMedals = Symbol<SubmitMedalsFn>(module, "HiscoreServer_SubmitMedals");
    getStatus = Symbol<GetStatusFn>(module, "HiscoreServer_GetStatus");
    getContents = Symbol<GetContentsFn>(module, "HiscoreServer_GetContents");
    freeServer = Symbol<FreeFn>(module, "HiscoreServer_FreeLocalServer");
    // Setting the server's information, loading its definition file and freeing it are left out of
    // this check, so their pointers may be null in a loaded library and are tested before use.
    // Unload is needed on failure because IsLoaded looks at the module alone.
    if (!create || !requestCategoryInformation || !requestScores || !submitScore || !submitMedals ||
        !getStatus || !getContents)
    {
        WriteLog("HiScores: %s lacks entry points the client needs; scores go over HTTP", fileName);
        Unload();
        return false;
    }
    server = create();
    return true;
}

void HiscoreLocalServer::Unload()
{
    // The server goes before the module, since freeServer points into the library's code. The
    // fields are cleared afterwards, so the destructor's call after an earlier Unload does
    // nothing.
    if (module && server != 0 && freeServer)
        freeServer(server);
    if (module)
        compat::FreeProgramModule(module);
    module = nullptr;
    server = 0;
    create = nullptr;
    setServerInfo = nullptr;
    loadServerDefFile = nullptr;
    requestCategoryInformation = nullptr;
    requestScores = nullptr;
    submitScore = nullptr;
    submitMedals = nullptr;
    getStatus = nullptr;
    getContents = nullptr;
    freeServer = nullptr;
}

void TQmHiscores::LoadLocalServer()
{
    HiscoreState& s = *mState;
    HiscoreLocalServer& local = s.localServer;
    if (!local.Load(kServletFile))
        return;
    // This setting only chooses the branch; the handle passed on is the one in the state.
    TString handle = TPlatform::GetSetting("qmgamehandle");
    if (handle.Length() > 0)
    {
        std::vector<TString> modes = NumberedSettings("qmgamemodename");
        std::vector<TString> medals = NumberedSettings("qmgamemedalname");
        if (!modes.empty() && local.setServerInfo)
        {
            // These arrays borrow the texts of `modes` and `medals`, which must stay unchanged
            // until the call is over. Modes are required for it, while a game without medals
            // passes null and a count of 0.
            std::vector<const char*> modeTexts, medalTexts;
            for (const TString& m : modes)
                modeTexts.push_back(m.CStr());
            for (const TString& m : medals)
                medalTexts.push_back(m.CStr());
            local.setServerInfo(local.server, s.gameHandle.CStr(), s.keyText.CStr(), modeTexts.data(),
                                static_cast<int>(modeTexts.size()),
                                medalTexts.empty() ? nullptr : medalTexts.data(),
                                static_cast<int>(medalTexts.size()));
        }
    }
    else if (local.loadServerDefFile)
        local.loadServerDefFile(local.server);
}

bool TQmHiscores::HasLocalServer() const
{
    return mState->localServer.IsLoaded();
}

// A game-state handler made by a plug-in module: a shared library, found among the
// assets, whose "CreateHandler" export makes the handler object that every
// operation is forwarded to and whose "DestroyHandler" export frees it.
#pragma once

#include "app/tgamestatehandler.h"
#include "base/tstring.h"

#include <string>

// The plug-in's handler object begins with a pointer to this table of seven
// operations in the handler's slot order, each called with the object first.
struct TPluginHandler;
struct TPluginHandlerTable
{
    void (*destroy)(TPluginHandler* self);
    bool (*handleEvent)(TPluginHandler* self, const char* key, const char* value);
    const char* (*getValue)(TPluginHandler* self, const char* key, const char* value);
    bool (*queryRestartMode)(TPluginHandler* self);
    bool (*queryJumpToMenu)(TPluginHandler* self);
    bool (*queryMuteGame)(TPluginHandler* self);
    bool (*queryPaused)(TPluginHandler* self);
};
struct TPluginHandler
{
    const TPluginHandlerTable* table;
};
extern "C"
{
    typedef TPluginHandler* (*TPluginCreateHandler)();
    typedef void (*TPluginDestroyHandler)(TPluginHandler* handler);
}

class TDllGameState : public TGameStateHandler
{
public:
    TDllGameState();
    ~TDllGameState() override;
    TDllGameState(const TDllGameState&) = delete;
    TDllGameState& operator=(const TDllGameState&) = delete;

    // Resolves the asset name, loads the library and makes its handler object.
    // Only a regular file named "*.qmmod" lying directly in the plug-in folder,
    // with a whole image and not already loaded by another live handler, is
    // loaded; the one-argument form takes the program's (InstalledPluginFolder).
    // Every refusal writes one log line naming the file.
    bool Load(TString logicalName);
    bool Load(TString logicalName, const std::string& pluginFolder);

    // The "assets" folder beside the executable.
    static std::string InstalledPluginFolder();

    bool HandleEvent(const char* key, const char* value) override;
    const char* GetValue(const char* key, const char* value) override;
    bool QueryRestartMode() override;
    bool QueryJumpToMenu() override;
    bool QueryMuteGame() override;
    bool QueryPaused() override;

private:
    // The handler's operations once Load has accepted it, else null.
    const TPluginHandlerTable* Operations() const;

    struct Record
    {
        void* module = nullptr;
        TPluginCreateHandler create = nullptr;
        TPluginDestroyHandler destroy = nullptr;
        TPluginHandler* handler = nullptr;
        bool accepted = false;
        std::string answer;
    };
    Record* mRecord;
};

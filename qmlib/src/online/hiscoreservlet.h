// The optional local high-score server library "qmservlet_stub.dll", loaded by
// absolute path from the program's folder only. When it is there, requests go
// to its entry points instead of HTTP and replies are read back from it.
#pragma once

#include "base/tstring.h"

struct HiscoreLocalServer
{
    using CreateFn = int (*)();
    using SetServerInfoFn = void (*)(int, const char*, const char*, const char**, int, const char**, int);
    using LoadServerDefFileFn = void (*)(int);
    using RequestCategoryInformationFn = void (*)(int, const char*);
    using RequestScoresFn = int (*)(int, const char*, const char*, const char*, const char*);
    using SubmitScoreFn = void (*)(int, const char*, const char*, const char*, const char*, const char*,
                                   const char*, const char*, int, const char*, const char*);
    using SubmitMedalsFn = void (*)(int, const char*, const char*, const char*, const char*, const char*,
                                    const char*);
    using GetStatusFn = int (*)(int);
    using GetContentsFn = const char* (*)(int);
    using FreeFn = void (*)(int);

    HiscoreLocalServer() = default;
    ~HiscoreLocalServer();
    HiscoreLocalServer(const HiscoreLocalServer&) = delete;
    HiscoreLocalServer& operator=(const HiscoreLocalServer&) = delete;

    // Loads the library when it is there and has every entry point the
    // client calls; the optional set-up calls are looked up too.
    bool Load(const char* fileName);
    bool IsLoaded() const { return module != nullptr; }
    void Unload();

    void* module = nullptr;
    int server = 0;
    CreateFn create = nullptr;
    SetServerInfoFn setServerInfo = nullptr;
    LoadServerDefFileFn loadServerDefFile = nullptr;
    RequestCategoryInformationFn requestCategoryInformation = nullptr;
    RequestScoresFn requestScores = nullptr;
    SubmitScoreFn submitScore = nullptr;
    SubmitMedalsFn submitMedals = nullptr;
    GetStatusFn getStatus = nullptr;
    GetContentsFn getContents = nullptr;
    FreeFn freeServer = nullptr;
};

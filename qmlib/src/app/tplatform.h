// TPlatform: the portable face of the platform. One object per process, reached
// through TPlatform::Get, that owns the platform object and forwards time, events,
// window, input, clipboard, cursor, display and manager access to it. Beside it
// lives the process-wide settings map, which exists for the whole process and is
// written before the facade itself is built (the game's start-up settings).
#pragma once

#include "base/tstring.h"
#include "base/ttask.h"

#include <cstdint>
#include <memory>

class TPlatformWin32;
class TTexture;
class TFontMap;
class TQmMiniVecDraw;
struct HWND__;
class TStringTable;
class TSoundManager;
class TWindowManager;
class TAssetManager;
struct TPlatformEvent;
struct TVec2;

class TPlatform
{
public:
    // Built by the run routine over the platform object, which it owns.
    explicit TPlatform(std::unique_ptr<TPlatformWin32> platform);
    ~TPlatform();
    TPlatform(const TPlatform&) = delete;
    TPlatform& operator=(const TPlatform&) = delete;

    // The facade, or null outside its lifetime.
    static TPlatform* Get();
    // Tears down the managers, the platform object and the settings, in order.
    void Shutdown();

    void CreateAppWindow();
    void SetWindowTitle(const char* text);
    bool IsForeground();
    bool SetFullscreen(bool on);
    bool IsFullscreen();
    void GetDisplaySize(int* width, int* height, bool* fullscreen);
    void GetEvent(TPlatformEvent* event);
    uint32_t GetTime();
    void Sleep(uint32_t milliseconds);
    void OpenURL(const char* address);
    void Quit(int exitCode);
    void OnOutOfVideoMemory();
    bool SetClipboardText(const char* text);
    TString GetClipboardText();
    void SetMousePosition(const TVec2& point);
    void ShowMouse(bool show);
    bool IsFrameReady();
    void SetCursor(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool hardware);
    void NewGuid(uint32_t out[4]);
    uint32_t Random();
    TStringTable* GetStringTable();
    TSoundManager* GetSoundManager();
    TWindowManager* GetWindowManager();
    TAssetManager* GetAssetManager();
    TTaskList& GetTaskList();
    void AddTask(TTask* task);
    bool RemoveTask(TTask* task);
    void AddRestoreTask(TTask* task);
    TTaskList& GetRestoreTasks() { return mRestoreTasks; }
    int GetMouseMode();
    bool InitSound();
    void SetDisplayMode(int width, int height, bool fullscreen);
    // Receives the name of each shutdown step as it runs (tests follow the order).
    using TShutdownTrace = void (*)(const char* step);
    static void SetShutdownTrace(TShutdownTrace trace);

    // The command line asks for a host page ("-pq="); known before and after
    // the facade's lifetime.
    static bool IsHostedMode();
    // The application window and its hosting state.
    HWND__* GetWindow() const;
    // The game runs as a child of a host window ("-wnd=" or "--axtest").
    bool IsActiveX() const;
    // A host window is set (with "--axtest", once the window exists).
    bool HasHostWindow() const;
    // Posts a message to the host window; without one it is dropped.
    bool PostHostMessage(uint32_t message, uint32_t wParam, uint32_t lParam);
    // While the host page holds the game paused the game's own cursor is hidden
    // and the system arrow shows; afterwards the game's cursor comes back.
    void ShowHostPauseCursor(bool paused);
    // Lets go of the mouse when the application window holds it.
    void ReleaseMouseCapture();
    // The application is the active one (it has not been switched away from).
    bool IsAppActive() const;
    bool IsMouseVisible() const;
    // Writes the display scale factor; answers whether the window is drawn scaled.
    bool GetViewportScale(float* scale) const;
    // The display device is valid.
    bool IsDisplayReady();
    // The loaded fonts, emptied when the platform object goes.
    TFontMap& GetFontMap();
    // The vector-font rasteriser; null until the first display mode is set.
    TQmMiniVecDraw* GetVecDraw() const;

    // Stores a value under a key, replacing any old one, and runs the key's
    // side effects: "encryptionkey" and "cheatcode" run the cheat-mode check,
    // "legacylinewrap" switches legacy line wrapping on (whatever the value).
    static void SetSetting(const TString& key, const TString& value);
    // The stored value when the key exists (also when it is empty), else the
    // default.
    static TString GetSetting(const TString& key, const TString& defaultValue = TString());
    // The whole map, ordered by TString comparison.
    static const TStringMap& GetSettings();
    // Empties the map (the facade's shutdown).
    static void ClearSettings();
    // Changes with every write to the settings, so hot paths can keep a value
    // they read until the settings change.
    static uint64_t GetSettingsGeneration();
    // Read by the text layout; set by any write of "legacylinewrap", never cleared.
    static bool IsLegacyLineWrap();

    // Decides whether a developer cheat code matches this computer. The
    // developer check below is installed from the start; with a null check no
    // code matches, so "cheatmode" can only become "0".
    using TCheatCodeCheck = bool (*)(const TString& code, const TString& computerId,
                                     const TString& encryptionKey);
    static void SetCheatCodeCheck(TCheatCodeCheck check);
    // The code a developer issues for a computer: the first 16 characters of
    // the computer id enciphered with the game's key, as Base64 text. An id
    // too short to fill them (under 8 characters, none in practice) has none.
    static TString MakeDeveloperCheatCode(const TString& computerId, const TString& encryptionKey);
    // The default check: the code equals the developer code for this computer
    // (compared in constant time, so timing tells nothing about the code).
    static bool CheckDeveloperCheatCode(const TString& code, const TString& computerId,
                                        const TString& encryptionKey);

    // Called after every write while the platform object exists (it reacts to
    // "vsync", "memorymax" and "viewportscale"); null before and after.
    using TSettingChanged = void (*)(const TString& key, const TString& value);
    static void SetSettingChangedHook(TSettingChanged hook);

private:
    static void RunCheatModeCheck();
    // The back end reaches its own object through the facade that owns it.
    friend TPlatformWin32* PlatformObjectOf(const TPlatform* facade);

    std::unique_ptr<TPlatformWin32> mPlatform;
    TTaskList mRestoreTasks;
};

// True when the setting, read as an integer, is not 0 (absent or empty: false).
bool GetSettingBool(const char* key);

/*
 * Gives Lua scripts the functions they build and run the user interface with, and carries messages
 * between the window manager and the script's coroutine. A script calls a type function such as
 * Button, whose table reaches GenericCreate and then CreateWindowFromTable; the new window joins
 * the parent stack, on which the naming, fitting and PostCreate calls act. Other globals find
 * windows by name in the top layer, in the current parent or through the layers. The main loop
 * started by RunMainLoop yields in HandleGetMessage, which sets mWaiting, and DeliverMessage later
 * resumes it with a message or queues the message in Lua tables.
 */
#include "ui/twindowscript.h"

#include "app/tplatform.h"
#include "base/log.h"
#include "data/stringtable.h"
#include "files/assetindex.h"
#include "lua/builtinchunks.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "lua/state.h"
#include "render/tflashhost.h"
#include "render/ttexture.h"
#include "ui/tbutton.h"
#include "ui/timage.h"
#include "ui/tlayeredwindow.h"
#include "ui/tluabinding.h"
#include "ui/tmodalwindow.h"
#include "ui/tscriptcode.h"
#include "ui/tslider.h"
#include "ui/twindowhost.h"
#include "ui/twindowlayout.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

#include <cctype>
#include <cstring>

#include "ui/ttext.h"
#include "ui/ttextedit.h"

namespace
{

// Registry key of the metatable that marks a userdata as a native message; CreateMessageMetatable
// stores under it and IsScriptMessage looks it up.
const char kMessageMetatable[] = "qmMessageMetatable";
// Only the address matters: it is the class id by which PushMessage tells a wrapper from other
// messages. The value is not read.
const char kWrapperTag = 0;

// Null while there is no window manager, so callers test the result before using it.
TWindowManager* Manager()
{
    return TWindowManager::Get();
}

// GetConfig(key, default): the setting's value, or the default when it is absent.
TString GetConfig(const TString& key, const TString& def)
{
    return TPlatform::GetSetting(key, def);
}

bool IsEnabled(const TString& setting)
{
    return GetSettingBool(setting.CStr());
}

TMessage* CreateNamedMessage(int type, const TString& name)
{
    return new TMessage(type, name);
}

// StripKeyFromLabel(label): the label without its first "&", and "@" followed
// by the byte after it as the hot key (empty when there is none).
int StripKeyFromLabel(lua_State* L)
{
    // Traced for "&Play": amp is 0, next is 'P', the key becomes "@P" and the label "Play". "A&&B"
    // loses only the first "&" and gives the key "@&".
    size_t length = 0;
    const char* text = lua_tostring(L, 1);
    // The length is asked for only once the text is known to exist. An argument that is neither
    // string nor number gives null here, and then both results are empty strings.
    if (text)
        length = lua_strlen(L, 1);
    TString label(text ? text : "", static_cast<int>(length));
    TString key;
    int amp = label.FindChar('&');
    if (amp >= 0)
    {
        // An "&" in last place has no byte after it; the 0 then fails the range test below, so the
        // "&" is removed and the key stays empty.
        unsigned char next = amp + 1 < label.Length() ? static_cast<unsigned char>(label.At(amp + 1)) : 0;
        // Bytes from 0xC0 up yield no key either, though the label still loses its "&".
        if (next >= 1 && next <= 0xBF)
            key = TString("@") + static_cast<char>(next);
        label = TString(label.CStr(), amp) + TString(label.CStr() + amp + 1, label.Length() - amp - 1);
    }
    lua_pushlstring(L, label.CStr(), static_cast<size_t>(label.Length()));
    lua_pushlstring(L, key.CStr(), static_cast<size_t>(key.Length()));
    return 2;
}

// TagHotKey(key, label): the first occurrence of the key's last byte in the
// label, found without regard to case, underlined.
TString TagHotKey(const TString& key, const TString& label, const TString&)
{
    // StripKeyFromLabel gives an empty key for a label without "&"; such a label comes back
    // unchanged.
    if (key.Length() == 0)
        return label;
    // Taking the last byte skips the "@" of a key such as "@P". The casts to unsigned char are
    // needed because tolower is undefined for negative values other than EOF.
    int wanted = std::tolower(static_cast<unsigned char>(key.At(key.Length() - 1)));
    for (int i = 0; i < label.Length(); ++i)
    {
        if (std::tolower(static_cast<unsigned char>(label.At(i))) != wanted)
            continue;
        // The byte is copied from the label, not from the key, so its case survives: key "@p" with
        // label "Play" gives "<u>P</u>lay".
        return TString(label.CStr(), i) + TString("<u>") + TString(label.CStr() + i, 1) + TString("</u>") +
               TString(label.CStr() + i + 1, label.Length() - i - 1);
    }
    return label;
}

// The message metatable: "__gc" deletes the native message, "__index" answers
// "type" and "name"; "__metatable" keeps the table from the scripts.
int MessageGc(lua_State* L)
{
    delete static_cast<TMessage*>(lua_touserdata(L, 1));
    return 0;
}

int MessageIndex(lua_State* L)
{
    auto* message = static_cast<TMessage*>(lua_touserdata(L, 1));
    // A key that is neither string nor number reads as null and is answered with nil, like a name
    // not handled below.
    const char* key = lua_tostring(L, 2);
    if (!message || !key)
        lua_pushnil(L);
    else if (std::strcmp(key, "type") == 0)
        lua_pushnumber(L, message->mType);
    else if (std::strcmp(key, "name") == 0)
        lua_pushlstring(L, message->mName.CStr(), static_cast<size_t>(message->mName.Length()));
    else
        lua_pushnil(L);
    return 1;
}

// Recognises a message by the identity of its metatable, so that userdata of another kind is not
// cast to TMessage. The stack is left as it was found.
bool IsScriptMessage(lua_State* L, int index)
{
    // lua_getmetatable pushes nothing when there is no metatable, so this early return has nothing
    // to pop.
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
        return false;
    lua_pushstring(L, kMessageMetatable);
    lua_gettable(L, LUA_REGISTRYINDEX);
    // The raw comparison is true only for the very same table and runs no metamethod.
    bool same = lua_rawequal(L, -1, -2) != 0;
    // Removes both the object's metatable and the one read from the registry.
    lua_pop(L, 2);
    return same;
}

// Ignores its arguments and returns the one value bound to the closure; RunMainLoop binds the main
// loop function to it.
int ReturnUpvalue(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

// Accepts a non-empty run of letters, digits and underscores that does not start with a digit.
// DefineWindowType relies on this, as it pastes the name unquoted into Lua source.
bool IsIdentifier(const TString& name)
{
    if (name.Length() == 0 || std::isdigit(static_cast<unsigned char>(name.At(0))))
        return false;
    for (int i = 0; i < name.Length(); ++i)
    {
        unsigned char ch = static_cast<unsigned char>(name.At(i));
        if (!std::isalnum(ch) && ch != '_')
            return false;
    }
    return true;
}

// Where a resume found the stack: a resume that leaves the script suspended
// again shows only the values of the new yield, which nobody here wants.
class ResumeMark
{
public:
    // Build the mark before pushing the arguments of the resume, or Restore will leave them on the
    // stack.
    explicit ResumeMark(lua_State* L) : mState(L), mBase(L->base), mTop(lua_gettop(L)) {}
    // mTop counts from the base of the call that was current at construction. Under another base
    // the number means nothing, so the current frame is emptied instead.
    void Restore() const { lua_settop(mState, SameCall() ? mTop : 0); }
    bool SameCall() const { return mState->base == mBase; }

private:
    lua_State* mState;
    // Kept for comparison alone; it is not dereferenced.
    StkId mBase;
    int mTop;
};

} // namespace

// ---------------------------------------------------------------------------
// TLuaMessageWrapper

const TClassId TLuaMessageWrapper::ClassId = &kWrapperTag;

// Stands in for a script's message in the manager's queue. The manager may delete the wrapper
// while the wrapped message stays the property of the Lua value. The comma expression puts a copy
// of that value on top of the stack before mValue is constructed from the state.
TLuaMessageWrapper::TLuaMessageWrapper(lua_State* L, int index)
    : TMessage(kGeneric, TString()), mWrapped(static_cast<TMessage*>(lua_touserdata(L, index))),
      mValue((lua_pushvalue(L, index), L))
{
    // The type, name and target are copied so that native code can read them from the wrapper
    // itself. With a null pointer the wrapper stays a generic message with an empty name.
    if (mWrapped)
    {
        mType = mWrapped->mType;
        mName = mWrapped->mName;
        mTarget = mWrapped->mTarget;
        mTargetGone = mWrapped->IsTargetGone();
    }
}

// ---------------------------------------------------------------------------
// TWindowScript

TWindowScript::TWindowScript(lua_State* state)
    : TScript(state), mWaiting(false), mTranslateLabels(false), mMovie(nullptr)
{
    // The library chunk runs last, once the globals, the window types and the message metatable
    // exist. The type functions may be defined before it because Lua looks up the Creating and
    // DoWindow they mention only when they are called.
    RegisterGlobals();
    DefineWindowType("Slider", &TSlider::Create);
    DefineWindowType("Bitmap", &TImage::Create);
    DefineWindowType("Button", &TButton::Create);
    DefineWindowType("Text", &TText::Create);
    DefineWindowType("TextEdit", &TTextEdit::Create);
    DefineWindowType("Window", &TWindow::Create);
    CreateMessageMetatable();
    lua_State* L = GetState();
    int top = lua_gettop(L);
    // A failure is logged and construction goes on; results left by the chunk are dropped by the
    // lua_settop below.
    if (RunBuiltinChunk(L, "gScreenInit") != 0)
        WriteLog("The window script library \"gScreenInit\" failed to run");
    lua_settop(L, top);
}

TWindowScript::~TWindowScript()
{
    StopMovie();
    // Every pending "__gc" of the script's objects runs now.
    lua_setgcthreshold(GetState(), 0);
    mCreators.clear();
    mParents.clear();
}

// Member functions are bound to this object, so the globals made from them must not be called
// after it is gone. TagHotKey, StripKeyFromLabel, GetConfig, IsEnabled and CreateNamedMessage are
// free functions and need no object.
void TWindowScript::RegisterGlobals()
{
    lua_State* L = GetState();
    RegisterLuaMember(L, "PostCreate", this, &TWindowScript::PostCreate);
    RegisterLuaMember(L, "GetLabel", this, &TWindowScript::GetLabel);
    RegisterLuaMember(L, "_RegisterHotkey", this, &TWindowScript::RegisterHotkeyGlobal);
    RegisterLuaMember(L, "SetLabel", this, &TWindowScript::SetLabel);
    RegisterLuaFunction(L, "TagHotKey", &TagHotKey);
    RegisterLuaMember(L, "_SetBitmap", this, &TWindowScript::SetBitmap);
    RegisterLuaMember(L, "SetPosition", this, &TWindowScript::SetPosition);
    RegisterLuaMember(L, "SetCommand", this, &TWindowScript::SetCommand);
    RegisterLuaFunction(L, "StripKeyFromLabel", &StripKeyFromLabel);
    RegisterLuaMember(L, "SetWindowName", this, &TWindowScript::SetWindowName);
    RegisterLuaMember(L, "FillRect", this, &TWindowScript::FillRect);
    RegisterLuaMember(L, "GetTimer", this, &TWindowScript::GetTimer);
    RegisterLuaFunction(L, "GetConfig", &GetConfig);
    RegisterLuaFunction(L, "IsEnabled", &IsEnabled);
    RegisterLuaMember(L, "DoSelectLayer", this, &TWindowScript::DoSelectLayer);
    RegisterLuaMember(L, "EnableWindow", this, &TWindowScript::EnableWindow);
    RegisterLuaMember(L, "GetButtonToggleState", this, &TWindowScript::GetButtonToggleState);
    RegisterLuaMember(L, "SetButtonToggleState", this, &TWindowScript::SetButtonToggleState);
    RegisterLuaMember(L, "PopWindow", this, &TWindowScript::PopWindowGlobal);
    RegisterLuaMember(L, "RealSetFocus", this, &TWindowScript::RealSetFocus);
    RegisterLuaMember(L, "StringToClipboard", this, &TWindowScript::StringToClipboard);
    RegisterLuaMember(L, "UpdateWindow", this, &TWindowScript::UpdateWindow);
    RegisterLuaMember(L, "PushModal", this, &TWindowScript::PushModal);
    RegisterLuaMember(L, "ClearModalChildren", this, &TWindowScript::ClearModalChildren);
    RegisterLuaMember(L, "GetWindowDepth", this, &TWindowScript::GetWindowDepth);
    RegisterLuaMember(L, "DoPopModal", this, &TWindowScript::DoPopModal);
    RegisterLuaMember(L, "HandleGetMessage", this, &TWindowScript::HandleGetMessage);
    RegisterLuaMember(L, "GenericCreate", this, &TWindowScript::GenericCreate);
    RegisterLuaFunction(L, "CreateNamedMessage", &CreateNamedMessage);
    RegisterLuaMember(L, "CreateCloseMessage", this, &TWindowScript::CreateCloseMessage);
    RegisterLuaMember(L, "PostMessage", this, &TWindowScript::PostMessage);
    RegisterLuaMember(L, "PostMessageToParent", this, &TWindowScript::PostMessageToParent);
    RegisterLuaMember(L, "_GetString", this, &TWindowScript::GetString);
    RegisterLuaMember(L, "StartMovie", this, &TWindowScript::StartMovieGlobal);
    RegisterLuaMember(L, "IsMoviePlaying", this, &TWindowScript::IsMoviePlayingGlobal);
    RegisterLuaMember(L, "StopMovie", this, &TWindowScript::StopMovieGlobal);
    RegisterLuaMember(L, "ImageLoaded", this, &TWindowScript::ImageLoaded);
    RegisterLuaMember(L, "DestroyWindow", this, &TWindowScript::DestroyWindow);
    RegisterLuaMember(L, "DoFitToChildren", this, &TWindowScript::DoFitToChildren);
}

// Builds the table under its registry key: the key string is pushed first and waits below the
// table while the fields are filled in. The final lua_settable consumes both, which leaves the
// stack at its old height.
void TWindowScript::CreateMessageMetatable()
{
    lua_State* L = GetState();
    lua_pushstring(L, kMessageMetatable);
    lua_newtable(L);
    lua_pushstring(L, "__gc");
    lua_pushcfunction(L, MessageGc);
    lua_settable(L, -3);
    lua_pushstring(L, "__index");
    lua_pushcfunction(L, MessageIndex);
    lua_settable(L, -3);
    // Scripts never see the table: its "__gc" called on a message twice, or
    // on any other userdata, would free what is not its to free.
    lua_pushstring(L, "__metatable");
    // A script's getmetatable returns this false in place of the table.
    lua_pushboolean(L, false);
    lua_settable(L, -3);
    lua_settable(L, LUA_REGISTRYINDEX);
}

// Loads the file, runs its chunk once to obtain the main loop function, then starts that function
// through RunFunction. On each failure it logs, puts the stack back to its entry height and
// returns false.
bool TWindowScript::RunMainLoop(const TString& file)
{
    lua_State* L = GetState();
    int top = lua_gettop(L);
    TString error;
    std::shared_ptr<TScriptCode> code =
        FileExists(file) ? TScriptCode::Get(file, GetSearchPath(), &error) : std::shared_ptr<TScriptCode>();
    // A loader failure leaves its message on top of the stack, where the log call picks it up if
    // TScriptCode gave no error text of its own.
    if (!code || luaL_loadbuffer(L, code->GetCode(), static_cast<size_t>(code->GetSize()), file.CStr()) != 0)
    {
        WriteLog("The main loop %s could not be loaded: %s", file.CStr(),
                 error.Length() > 0 ? error.CStr()
                                    : (lua_isstring(L, -1) ? lua_tostring(L, -1) : "no such file"));
        lua_settop(L, top);
        return false;
    }
    lua_pushstring(L, "_ALERT");
    lua_gettable(L, LUA_GLOBALSINDEX);
    // The handler goes below the chunk, because lua_pcall takes the function from the top and is
    // told to find the error handler at index -2.
    lua_insert(L, -2);
    int rc = lua_pcall(L, 0, 1, -2);
    // A chunk that runs without error can still fail here: it has to return a function, since that
    // is what gets started below.
    if (rc != 0 || !lua_isfunction(L, -1))
    {
        if (rc == 0)
            WriteLog("The main loop %s returned no function: its screens cannot wait for messages",
                     file.CStr());
        else
            WriteLog("The main loop %s failed to run", file.CStr());
        lua_settop(L, top);
        return false;
    }
    // The error handler is still under the result; removing it leaves the main loop function alone
    // above the old top.
    lua_remove(L, -2);
    // A function that hands back the main loop, so the run starts it as the
    // script's coroutine.
    lua_pushcclosure(L, ReturnUpvalue, 1);
    ResumeMark mark(L);
    rc = RunFunction(0, 1);
    mark.Restore();
    // The mark was taken with the closure on the stack, one above the entry height: with top 3,
    // Restore sets 4 and this brings it to 3. Under another base, top would count from the wrong
    // place, hence the SameCall test.
    if (lua_gettop(L) > top && mark.SameCall())
        lua_settop(L, top);
    return rc == 0;
}

// ---------------------------------------------------------------------------
// Movies

void TWindowScript::AbortMovie()
{
    if (!mMovie)
        return;
    // The stack height is put back after the stop, so the code that aborts the movie finds its own
    // stack slots as they were.
    int top = lua_gettop(GetState());
    StopMovie();
    lua_settop(GetState(), top);
}

bool TWindowScript::StartMovie(const char* file, bool translate, bool allowInput)
{
    // An empty or null name is refused before StopMovie, so a movie already playing goes on.
    if (!file || !file[0])
        return false;
    // At most one movie exists at a time. The old one is gone even if the new one then fails to
    // start.
    StopMovie();
    mMovie = new TFlashHost(file);
    if (!mMovie->Start(false, translate, allowInput))
    {
        // A host that did not start is dropped at once, so that mMovie is null again.
        delete mMovie;
        mMovie = nullptr;
        return false;
    }
    return true;
}

bool TWindowScript::IsMoviePlaying() const
{
    // A movie that has ended by itself still has its host here until StopMovie, so the pointer
    // alone does not answer the question.
    return mMovie && mMovie->IsPlaying();
}

void TWindowScript::StopMovie()
{
    // Makes repeated calls harmless; the destructor and StartMovie call this without checking for
    // a movie.
    if (!mMovie)
        return;
    mMovie->Stop();
    delete mMovie;
    mMovie = nullptr;
}

bool TWindowScript::StartMovieGlobal(const char* file, bool translate, bool allowInput)
{
    return StartMovie(file, translate, allowInput);
}

bool TWindowScript::IsMoviePlayingGlobal()
{
    return IsMoviePlaying();
}

void TWindowScript::StopMovieGlobal()
{
    StopMovie();
}

// ---------------------------------------------------------------------------
// The parent stack and window types

void TWindowScript::PushWindow(TWindow* parent)
{
    // The stack holds plain pointers and owns none of the windows. CreateWindowFromTable adds each
    // window it has placed in a parent.
    mParents.push_back(parent);
}

void TWindowScript::PopWindow()
{
    // The bottom entry is kept, whatever number of pops a script makes: three entries become two,
    // while one stays one. SetModalRoot puts the layer there.
    if (mParents.size() != 1 && !mParents.empty())
        mParents.pop_back();
}

void TWindowScript::SetModalRoot(TWindow* layer)
{
    // Entries left from an earlier build are discarded. With a null layer the stack stays empty.
    mParents.clear();
    if (layer)
        mParents.push_back(layer);
}

void TWindowScript::DefineWindowType(const TString& typeName, TWindow* (*creator)())
{
    // The name becomes a global function, so it must read as one.
    if (!IsIdentifier(typeName))
    {
        WriteLog("Window type name '%s' is not a script name", typeName.CStr());
        return;
    }
    TString quoted = QuoteString(typeName);
    // For "Button" this defines a global Button(table) that calls Creating, stores "Button" in
    // table.typename and returns a closure. The window is made only when that closure calls
    // DoWindow; GenericCreate reads the typename to choose the creator.
    TString text =
        TString::Format("function %s( table )\tCreating( %s, table );\ttable.typename=%s;\n\treturn "
                        "function() DoWindow( table ) end end;",
                        typeName.CStr(), quoted.CStr(), quoted.CStr());
    DoLuaString(text.CStr(), -1, 0);
    // Defining a name again replaces its creator, including the null entry GenericCreate leaves
    // for a name it did not know.
    mCreators[typeName] = creator;
}

TWindow* (*TWindowScript::GetWindowCreator(const TString& typeName) const)()
{
    auto it = mCreators.find(typeName);
    // Null means either an unknown name or one that GenericCreate has noted as unknown.
    return it == mCreators.end() ? nullptr : it->second;
}

int TWindowScript::GenericCreate(lua_State* L)
{
    // Extra arguments are dropped and a missing one becomes nil, so index 1 is the only slot from
    // here on.
    lua_settop(L, 1);
    lua_pushvalue(L, 1);
    TLuaTable table(L);
    TWindowStyle style(&table);
    TString type = style.GetString("typename", TString());
    auto it = mCreators.find(type);
    if (it == mCreators.end())
    {
        // The unknown name is recorded with a null creator. Later calls find the entry and stop at
        // the null test below, until DefineWindowType fills it in.
        mCreators[type] = nullptr;
        return 0;
    }
    if (!it->second)
        return 0;
    TWindow* window = it->second();
    if (!window)
        return 0;
    // The table goes on top of the script's own stack: a command runs this
    // inside a coroutine of it.
    table.Push();
    CreateWindowFromTable(window);
    return 0;
}

// Takes the style table from the top of the script's own stack and takes over the window. The
// order matters: the window is placed in its parent before Init, so Init can refer to the parent,
// and it is pushed only after Init.
void TWindowScript::CreateWindowFromTable(TWindow* window)
{
    lua_State* L = GetState();
    TLuaTable table(L);
    TWindow* parent = GetCurrentParent();
    if (!parent || !parent->AddChild(window, true))
    {
        // Refused: the window belongs to nobody.
        delete window;
        return;
    }
    TWindowStyle style(&table);
    window->Init(style);
    PushWindow(window);
    // Published after Init, so scripts read the size the style gave the window. The two globals
    // describe the latest window created and are overwritten by the next.
    lua_pushstring(L, "gDialogWidth");
    lua_pushnumber(L, window->GetWidth());
    lua_settable(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, "gDialogHeight");
    lua_pushnumber(L, window->GetHeight());
    lua_settable(L, LUA_GLOBALSINDEX);
}

void TWindowScript::PostCreate(TLuaTable* table, const TString&)
{
    // Acts on the current parent, which CreateWindowFromTable has made the new window. The second
    // argument is accepted and ignored.
    if (TWindow* parent = GetCurrentParent())
    {
        TWindowStyle style(table);
        parent->PostInit(style);
    }
}

void TWindowScript::PopWindowGlobal()
{
    PopWindow();
}

void TWindowScript::SetWindowName(const TString& name)
{
    if (TWindow* parent = GetCurrentParent())
        parent->SetName(name);
}

void TWindowScript::DoFitToChildren()
{
    if (TWindow* parent = GetCurrentParent())
        parent->FitToChildren();
}

void TWindowScript::DoSelectLayer(int index)
{
    TWindow* parent = GetCurrentParent();
    // The kind is checked before the cast; for a parent of another kind the call does nothing.
    if (parent && parent->IsKindOf(TLayeredWindow::ClassId))
        static_cast<TLayeredWindow*>(parent)->SelectLayer(index);
}

// ---------------------------------------------------------------------------
// Finding windows

TWindow* TWindowScript::FindInTopLayer(const TString& name) const
{
    // Searches the top layer only, so a window of the same name in a layer beneath is not found.
    TWindowManager* manager = Manager();
    TModalWindow* top = manager ? manager->GetTopModal() : nullptr;
    return top ? top->FindChild(name, -1) : nullptr;
}

TWindow* TWindowScript::FindInParent(const TString& name) const
{
    // Searches below the current parent, which makes the result depend on where the script is in
    // building its windows.
    TWindow* parent = GetCurrentParent();
    return parent ? parent->FindChild(name, -1) : nullptr;
}

TWindow* TWindowScript::FindThroughLayers(const TString& name) const
{
    TWindowManager* manager = Manager();
    if (!manager)
        return nullptr;
    const std::vector<TModalWindow*>& stack = manager->GetModalStack();
    // The top layer is the last element, so walking backwards lets the uppermost match win.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    {
        if (TWindow* found = (*it)->FindChild(name, -1))
            return found;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Labels, pictures, placement and commands

TString TWindowScript::GetLabel(const TString& name)
{
    TWindowManager* manager = Manager();
    // Three failures read differently: no layer gives an empty string, a missing window gives for
    // example "score_is_not_found", and a window of the wrong kind gives the longer text at the
    // end.
    if (!manager || !manager->GetTopModal())
        return TString();
    TWindow* window = FindInTopLayer(name);
    if (!window)
        return name + TString("_is_not_found");
    if (IsTextLabelWindow(window))
        return GetTextLabel(window);
    if (window->IsKindOf(TButton::ClassId))
        return GetWindowLabel(window);
    return name + TString("_is_not_a_TText_window_or_TButton");
}

void TWindowScript::SetLabel(const TString& name, const TString& text)
{
    // Unlike GetLabel, a missing window or one of the wrong kind is passed over in silence.
    TWindow* window = FindInTopLayer(name);
    if (!window)
        return;
    if (IsTextLabelWindow(window))
        SetTextLabel(window, text);
    else if (window->IsKindOf(TButton::ClassId))
        SetWindowLabel(window, text);
}

void TWindowScript::RegisterHotkeyGlobal(const TString& keyName, const TString& buttonName)
{
    TWindowManager* manager = Manager();
    TModalWindow* top = manager ? manager->GetTopModal() : nullptr;
    // An empty key name, such as StripKeyFromLabel gives for a label without "&", registers
    // nothing.
    if (keyName.Length() > 0 && top)
        top->RegisterHotkey(keyName, buttonName);
}

void TWindowScript::SetBitmap(const TString& name, const TString& file, double scale)
{
    TWindow* window = FindInTopLayer(name);
    // The texture is asked for only after the window has proved to be an image, so a wrong name
    // loads no picture.
    if (window && window->IsKindOf(TImage::ClassId))
        static_cast<TImage*>(window)->SetTexture(TTexture::Get(file, 0), static_cast<float>(scale));
}

bool TWindowScript::ImageLoaded(const TString& name)
{
    TWindow* window = FindInTopLayer(name);
    return window && window->IsKindOf(TImage::ClassId) && static_cast<TImage*>(window)->GetTexture();
}

void TWindowScript::SetPosition(const TString& name, int x, int y)
{
    TWindow* window = FindInTopLayer(name);
    if (!window)
        return;
    TWindow* parent = window->GetParent();
    // These are local copies for the layout calculation. Only the position is applied below, so
    // the window keeps its size.
    int w = window->GetWidth();
    int h = window->GetHeight();
    ResolveLayoutAxis(x, w, parent != nullptr, parent ? parent->GetWidth() : 0, false, false, false);
    ResolveLayoutAxis(y, h, parent != nullptr, parent ? parent->GetHeight() : 0, false, false, false);
    window->MoveTo(x, y);
}

int TWindowScript::SetCommand(lua_State* L)
{
    const char* name = lua_tostring(L, 1);
    TWindow* window = FindInTopLayer(TString(name ? name : ""));
    if (!window || !window->IsKindOf(TButton::ClassId))
        return 0;
    // The command is copied to the top of the stack, where the TLuaFunction constructor is given
    // only the state to take it from.
    lua_pushvalue(L, 2);
    static_cast<TButton*>(window)->SetAction(new TButton::LuaAction(std::make_unique<TLuaFunction>(L)));
    return 0;
}

void TWindowScript::FillRect(TLuaTable* rect, TLuaTable* colour)
{
    TRect area(static_cast<int>(rect->GetNumberAt(1)), static_cast<int>(rect->GetNumberAt(2)),
               static_cast<int>(rect->GetNumberAt(3)), static_cast<int>(rect->GetNumberAt(4)));
    TVec4 rgba(static_cast<float>(colour->GetNumberAt(1)), static_cast<float>(colour->GetNumberAt(2)),
               static_cast<float>(colour->GetNumberAt(3)), static_cast<float>(colour->GetNumberAt(4)));
    TWindowManager* manager = Manager();
    TWindow* base = manager ? manager->GetBaseScreen() : nullptr;
    // Clips to the base screen: on a screen spanning 0 to 800, a rectangle from 780 to 900 is
    // filled from 780 to 800. Without a base screen the area is used as given.
    if (base)
        area.Intersect(area, base->GetGlobalRect());
    // An empty or inverted rectangle, or one wholly off the screen, draws nothing.
    if (area.left < area.right && area.top < area.bottom)
        GetWindowHost().FillRect(area, rgba);
}

double TWindowScript::GetTimer()
{
    return GetWindowHost().GetTime();
}

TString TWindowScript::GetString(const TString& label, const TString& a1, const TString& a2,
                                 const TString& a3, const TString& a4, const TString& a5)
{
    // A leading "#" marks literal text: "#Hello" gives "Hello" without a lookup, and a1 to a5 are
    // not used.
    if (label.Length() > 0 && label.At(0) == '#')
        return TString(label.CStr() + 1, label.Length() - 1);
    TPlatform* platform = TPlatform::Get();
    TStringTable* table = platform ? platform->GetStringTable() : nullptr;
    // Without a string table the label itself is shown.
    if (!table)
        return label;
    return table->GetString(label, a1, a2, a3, a4, a5);
}

bool TWindowScript::StringToClipboard(const TString& text)
{
    TPlatform* platform = TPlatform::Get();
    return platform && platform->SetClipboardText(text.CStr());
}

void TWindowScript::UpdateWindow()
{
    // Only marks the picture as changed; the drawing is left to the manager's Draw.
    if (TWindowManager* manager = Manager())
        manager->SetDirty();
}

// ---------------------------------------------------------------------------
// Showing, focus and buttons

bool TWindowScript::EnableWindow(const TString& name, bool on)
{
    // Looks through the layers from the top and changes the first match only.
    TWindow* window = FindThroughLayers(name);
    if (!window)
        return false;
    uint32_t flags = window->GetFlags();
    // It is the shown flag that is switched; the other flags keep their values.
    window->SetFlags(on ? flags | kWindowShown : flags & ~static_cast<uint32_t>(kWindowShown));
    // The pointer may be over the button as it is hidden, so the button is told that the mouse has
    // left.
    if (!on && window->IsKindOf(TButton::ClassId))
        window->OnMouseLeave();
    UpdateWindow();
    return true;
}

bool TWindowScript::GetButtonToggleState(const TString& name)
{
    TWindow* window = FindThroughLayers(name);
    // A missing window or one that is not a button reads as off.
    return window && window->IsKindOf(TButton::ClassId) && static_cast<TButton*>(window)->IsOn();
}

void TWindowScript::SetButtonToggleState(const TString& name, bool on)
{
    TWindowManager* manager = Manager();
    if (!manager)
        return;
    // Goes through all the layers, not just to the first match. The loop runs over a copy, so a
    // layer pushed or popped while a button changes state cannot invalidate the iteration.
    for (TModalWindow* layer : std::vector<TModalWindow*>(manager->GetModalStack()))
    {
        TWindow* window = layer->FindChild(name, -1);
        if (window && window->IsKindOf(TButton::ClassId))
            static_cast<TButton*>(window)->SetToggleState(on);
    }
}

void TWindowScript::RealSetFocus(const TString& name)
{
    // A name that is not found passes null on, which leaves no window with the focus.
    if (TWindowManager* manager = Manager())
        manager->TakeFocus(FindInParent(name));
}

void TWindowScript::DestroyWindow(const TString& name)
{
    TWindow* window = FindInParent(name);
    TWindowManager* manager = Manager();
    // A window without a parent is left alone, since there is nothing to detach it from.
    if (!window || !window->GetParent() || !manager)
        return;
    // Detached first, then handed to the closed list, which deletes it at a later event. A script
    // started by the window's own handler can thus destroy it while that handler is still running.
    window->GetParent()->RemoveChild(window);
    manager->AddClosedWindow(window);
}

// ---------------------------------------------------------------------------
// Layers

TString TWindowScript::PushModal(const TString& name)
{
    TWindowManager* manager = Manager();
    if (!manager)
        return TString();
    TModalWindow* layer = new TModalWindow;
    // Named before the push, so the layer has its name when the manager receives it. The returned
    // id text tells apart layers that share a name, and DoPopModal accepts either.
    layer->SetName(name);
    manager->PushModal(layer);
    return layer->GetIdText();
}

void TWindowScript::ClearModalChildren()
{
    TWindowManager* manager = Manager();
    TModalWindow* top = manager ? manager->GetTopModal() : nullptr;
    if (!top)
        return;
    // The layer stays on the stack, emptied and with zero size at the origin, ready for other
    // windows to be built in it.
    top->ClearTasks();
    top->ClearChildren();
    top->SetSize(0, 0);
    top->MoveTo(0, 0);
}

int TWindowScript::GetWindowDepth()
{
    TWindowManager* manager = Manager();
    int depth = 0;
    // Counts the top layer and its ancestors: a layer whose parent has no parent gives 2, and no
    // layer gives 0.
    for (TWindow* w = manager ? manager->GetTopModal() : nullptr; w; w = w->GetParent())
        ++depth;
    return depth;
}

void TWindowScript::DoPopModal(const TString& key)
{
    if (TWindowManager* manager = Manager())
        manager->DoPopModal(key);
}

// ---------------------------------------------------------------------------
// Messages and waiting

TMessage* TWindowScript::CreateCloseMessage()
{
    TWindow* parent = GetCurrentParent();
    // The message's name carries the id text of the window to close, or is empty when there is no
    // current parent.
    return new TMessage(kCloseWindow, parent ? parent->GetIdText() : TString());
}

int TWindowScript::PostMessage(lua_State* L)
{
    TWindowManager* manager = Manager();
    // An argument that is not a script message is ignored. The manager owns the wrapper, while Lua
    // keeps the message inside it.
    if (manager && IsScriptMessage(L, 1))
        manager->PostMessage(new TLuaMessageWrapper(L, 1));
    return 0;
}

int TWindowScript::PostMessageToParent(lua_State* L)
{
    TWindowManager* manager = Manager();
    if (!manager || !IsScriptMessage(L, 1))
        return 0;
    TLuaMessageWrapper* message = new TLuaMessageWrapper(L, 1);
    TModalWindow* top = manager->GetTopModal();
    // Replaces the target copied from the wrapped message with the parent of the top layer, or
    // with null when there is no layer.
    message->mTarget = top ? top->GetParent() : nullptr;
    manager->PostMessage(message);
    return 0;
}

int TWindowScript::HandleGetMessage(lua_State* L)
{
    // A nil time-out is none: WaitForMessage passes its own on as it is.
    if (lua_gettop(L) == 1 && !lua_isnil(L, 1))
    {
        // A negative time-out counts as 0.
        int timeout = LuaNumberToInt(lua_tonumber(L, 1));
        Schedule(static_cast<uint32_t>(timeout < 0 ? 0 : timeout), true, true, false);
    }
    else
    {
        // With no time-out, a schedule still running from an earlier wait must not wake this one.
        Kill();
    }
    // Tells DeliverMessage that this yield waits for a message; a yield made elsewhere does not
    // set it. It has to be set before lua_yield, whose result must be returned directly from the C
    // function.
    mWaiting = true;
    lua_pushstring(L, "gYieldResult");
    lua_gettable(L, LUA_GLOBALSINDEX);
    return lua_yield(L, 1);
}

void TWindowScript::PushMessage(TMessage* message)
{
    lua_State* L = GetState();
    if (!message)
    {
        // A null message becomes a kCommandOnly one, so the waiting script still receives a
        // message object along with the command.
        PushScriptMessage(L, new TMessage(kCommandOnly, TString()));
        return;
    }
    if (message->IsKindOf(TLuaMessageWrapper::ClassId))
    {
        // The script gets back the very value it posted, and the wrapper has then served its
        // purpose.
        static_cast<TLuaMessageWrapper*>(message)->PushScriptValue();
        delete message;
        return;
    }
    // A native message passes to Lua here, and its "__gc" deletes it; the caller must not use it
    // afterwards.
    PushScriptMessage(L, message);
}

void TWindowScript::DeliverMessage(TMessage* message, TLuaFunction* handler)
{
    lua_State* L = GetState();
    // A suspended script is either resumed with the message, if it waits for one, or passed over.
    // A script that is not suspended finds the message in its queues later.
    if (IsYielded())
    {
        if (!mWaiting)
        {
            // Nobody waits for it: the command runs now and the message is done with.
            if (handler)
                handler->Call();
            delete message;
            return;
        }
        // Taken before the arguments are pushed, so Restore returns to the height without them.
        ResumeMark mark(L);
        PushMessage(message);
        int nargs = 1;
        if (handler)
        {
            // The command follows the message as second argument; ResumeWithCall keeps the same
            // order.
            handler->Push();
            ++nargs;
        }
        // After a failed resume nobody waits any more, so later messages must not be sent into the
        // coroutine.
        if (Resume(nargs) != 0)
            mWaiting = false;
        mark.Restore();
        return;
    }
    TLuaStackGuard guard(L);
    // Here a null message is skipped, not replaced, because the command has a queue of its own.
    if (message)
    {
        // The text run below takes no arguments, so the value travels through a global. Clearing
        // it afterwards leaves the queue as the holder of the message.
        lua_pushstring(L, "gMessageToQueue");
        PushMessage(message);
        lua_settable(L, LUA_GLOBALSINDEX);
        DoLuaString("table.insert(gMessageQueue,gMessageToQueue); gMessageToQueue=nil;", -1, 0);
    }
    if (handler)
    {
        // The command goes the same way into gCommandQueue, so the script must take messages and
        // commands from two separate lists.
        lua_pushstring(L, "gMessageCommand");
        handler->Push();
        lua_settable(L, LUA_GLOBALSINDEX);
        DoLuaString("table.insert(gCommandQueue,gMessageCommand); gMessageCommand=nil;", -1, 0);
    }
}

// Expects the closure to run on top of the script's stack and the script to be waiting. Returns
// false if the resume failed.
bool TWindowScript::ResumeWithCall()
{
    // The script's WaitForMessage runs the closure; the value of its next
    // yield stays on the stack as the call's result.
    lua_State* L = GetState();
    lua_pushnil(L);
    // Puts the nil below the closure: the nil takes the message's place and the closure the
    // command's, which makes the two arguments of Resume.
    lua_insert(L, -2);
    int code = Resume(2);
    // As in DeliverMessage, an error ends the wait.
    if (code != 0)
        mWaiting = false;
    return code == 0;
}

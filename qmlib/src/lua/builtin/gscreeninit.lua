-- chunk name: gScreenInit
-- The script side of the window script: constants, the declarative window
-- language, modal dialogs and message waits. It runs as the last step of the
-- window script's construction, after the native globals and the window type
-- constructors exist.
--
-- Waiting means yielding the window script's coroutine (in HandleGetMessage);
-- a yield cannot cross a native call, so nothing that waits may run at the top
-- level of a file read by ReadFile or inside a dialog command.

LUA_PATH = "?;../?;../../?"

-- Layout.
kHAlignLeft = 0
kHAlignCenter = 1
kHAlignRight = 2
kVAlignTop = 0
kVAlignCenter = 4
kVAlignBottom = 8
kPush = 0
kToggle = 1
kRadio = 2
kAllLayers = -1
kCenter = 80000
kMax = 160000
kDefault = 128
kPushButtonAlignment = kHAlignCenter + kVAlignCenter
kRadioButtonAlignment = kHAlignLeft + kVAlignCenter
kToggleButtonAlignment = kHAlignCenter + kVAlignCenter

-- Message types.
kGeneric = 0
kCloseWindow = kGeneric + 1
kDefaultAction = kCloseWindow + 1
kButtonPress = kDefaultAction + 1
kPressAnyKey = kButtonPress + 1
kQuitNow = kPressAnyKey + 1
kModalClosed = kQuitNow + 1
kTextEditChanged = kModalClosed + 1
kCommandOnly = kTextEditChanged + 1
kSliderValChanged = kCommandOnly + 1
kSliderMouseUp = kSliderValChanged + 1
kSliderPageUp = kSliderMouseUp + 1
kSliderPageDown = kSliderPageUp + 1
kUserMessageBase = 1000

-- Game-state keys.
kCmdLine = "cmdline"
kLevel = "level"
kSubLevel = "sublevel"
kPause = "pause"
kMute = "mute"
kBreakNow = "breaknow"
kScore = "score"
kGameMode = "gamemode"
kGameOver = "gameover"
kRestartButton = "restartbutton"
kSystemMode = "systemmode"

-- Setting names.
kCheatMode = "cheatmode"
kComputerId = "computerid"
kInstallKey = "installkey"
kGameName = "gamename"
kGameVersion = "version"
kEncryptionKey = "encryptionkey"
kHiscoreLocalOnly = "hiscorelocal"
kHiscoreAnonymous = "hiscoreanon"

-- State.
gReturnValue = nil
idtable = {}
gParent = {}
gCurrentDefaultStyle = {}
gCurID = 100
gBeginGroup = 0
gClosedWindows = {}
gCommandQueue = {}
gMessageQueue = {}
gDialogTable = {}

-- ---------------------------------------------------------------------------
-- The window language. A window type's constructor takes a table and returns
-- a dialog command (a function without arguments); the table's array part
-- lists the commands that make its children.

function Creating(type, table)
end

function DoWindow(t)
    t.beginGroup = gBeginGroup
    gBeginGroup = 0
    GenericCreate(t)
    MakeDialog(t)
    PopWindow()
end

function MakeDialog(t)
    local style = gCurrentDefaultStyle
    if t.name and t.name ~= "" then
        SetWindowName(t.name)
    end
    table.foreachi(t, DoDialogCommand)
    typename = t.typename
    gCurrentDefaultStyle = style
    if typename then
        PostCreate(t, typename)
    end
end

function DoDialogCommand(i, f)
    f()
end

function Group(t)
    return function() MakeDialog(t) end
end

function SetStyle(s)
    return function() SetDefaultStyle(s) end
end

function AppendStyle(s)
    return function()
        s.parent = gCurrentDefaultStyle
        SetDefaultStyle(s)
    end
end

function SetDefaultStyle(s)
    gCurrentDefaultStyle = s
end

function GetTag(t, key, nested)
    if t[key] ~= nil then
        return t[key]
    end
    if nested == nil then
        return GetTag(gCurrentDefaultStyle, key, true)
    end
    -- A style appended to itself makes the chain come back round; the lookup
    -- ends there.
    local passed = { [t] = true }
    local p = t.parent
    while p do
        if passed[p] then
            _ALERT("GetTag: the \"parent\" chain of the default style loops; '" .. tostring(key) .. "' not found")
            return nil
        end
        passed[p] = true
        if p[key] ~= nil then
            return p[key]
        end
        p = p.parent
    end
    return nil
end

function BeginGroup()
    return function() SetBeginGroup() end
end

function SetBeginGroup()
    gBeginGroup = 1
end

function SelectLayer(n)
    return function() DoSelectLayer(n) end
end

function FitToChildren()
    return function() DoFitToChildren() end
end

function SetDefault(x)
    return function() end
end

function CustomCreator(x)
end

function SetFocus(name)
    RealSetFocus(name)
end

function Color(r, g, b, a)
    if not a then
        return { r / 255, g / 255, b / 255, 1 }
    end
    return { r / 255, g / 255, b / 255, a / 255 }
end

function FColor(r, g, b, a)
    if not a then
        return { r, g, b, 1 }
    end
    return { r, g, b, a }
end

function Push(w)
    table.insert(gParent, 1, w)
end

function Pop()
    table.remove(gParent, 1)
end

function DistributeX(n)
    divisor = n + 1
    d = {}
    for i = 1, n do
        d[i] = i / divisor * gDialogWidth
    end
    return d
end

function DistributeY(n)
    local t = {}
    for i = 1, n do
        t[i] = i / (n + 1) * gDialogHeight
    end
    return t
end

function GetString(label, a1, a2, a3, a4, a5)
    return _GetString(label, a1 or "", a2 or "", a3 or "", a4 or "", a5 or "")
end

function SetBitmap(name, image, scale)
    if scale == nil then
        scale = 1
    end
    _SetBitmap(name, image, scale)
end

function SetState(key, value)
    if type(value) == "boolean" then
        if value then value = 1 else value = 0 end
    end
    _SetState(tostring(key), tostring(value))
end

function RegisterHotkey(key, button)
    if key and button then
        _RegisterHotkey(key, button)
    end
end

-- ---------------------------------------------------------------------------
-- Modal flow and messages.

function ReadFile(file)
    return dofile("assets/" .. file)
end

-- Reads a screen file into the layer with this id, just pushed for it. A file
-- that fails is logged with its message and closes its layer, so the screens
-- go on working; false then.
local function ReadScreen(file, id)
    local ok, message = pcall(ReadFile, file)
    if ok then
        return true
    end
    _ALERT(tostring(message))
    DoPopModal(id)
    return false
end

function DoModal(file)
    local id = PushModal(file)
    if ReadScreen(file, id) then
        DoFitToChildren()
    end
    WaitForCloseMessage(id)
    local result = gReturnValue
    gReturnValue = nil
    return result
end

function DisplayDialog(t)
    local f = t[1]
    if not f or f == "" then
        DebugOut("DisplayDialog called with empty script; aborting")
        return
    end
    local id = PushModal(f)
    gDialogTable = t
    ReadScreen(f, id)
    WaitForCloseMessage(id)
    local result = gReturnValue
    gReturnValue = nil
    return result
end

function DoMainWindow(file)
    local id = PushModal(file)
    local depth = GetWindowDepth()
    if ReadScreen(file, id) then
        DoFitToChildren()
    end
    while true do
        local msg = WaitForMessage()
        if msg then
            gLastMessage = msg
            if GetWindowDepth() < depth then
                return
            end
        end
    end
end

function SwapToModal(file)
    ClearModalChildren()
    ReadFile(file)
    DoFitToChildren()
end

function PopModal(id)
    DoPopModal(id)
end

function CloseWindow(v)
    PostMessage(CreateCloseMessage())
    if v then
        ModalReturn(v)
    end
end

function ModalReturn(v)
    gReturnValue = v
end

-- Waits until the layer with this id text has closed. A layer that closed
-- during an inner wait is remembered in gClosedWindows.
function WaitForCloseMessage(id)
    while true do
        local msg = WaitForMessage()
        if msg then
            gLastMessage = msg
            if msg.type == kModalClosed then
                if msg.name == id then
                    return
                end
                gClosedWindows[msg.name] = true
            end
        end
        if gClosedWindows[id] then
            gClosedWindows[id] = nil
            return
        end
    end
end

local function Pack(...)
    return arg
end

-- Runs a command (a button's, or a native call) in a coroutine of its own, so
-- an error in it ends the command alone: it is logged with its message and the
-- wait it came to goes on. A command may wait: its yield is passed on to
-- whoever resumes the script, and what that resume brings is passed back in.
-- Returns the command's first result.
local function RunCommand(command)
    local co = coroutine.create(function() return command() end)
    local resumed = Pack()
    while true do
        local result = Pack(coroutine.resume(co, unpack(resumed)))
        if not result[1] then
            _ALERT(tostring(result[2]))
            return nil
        end
        if coroutine.status(co) == "dead" then
            return result[2]
        end
        local yielded = { n = result.n - 1 }
        for i = 2, result.n do
            yielded[i - 1] = result[i]
        end
        resumed = Pack(coroutine.yield(unpack(yielded)))
    end
end

-- Both queues are taken newest first.
function WaitForMessage(timeout, skipQueue)
    if not skipQueue and table.getn(gMessageQueue) > 0 then
        message = gMessageQueue[table.getn(gMessageQueue)]
        table.remove(gMessageQueue)
        return message
    end
    local msg, command = HandleGetMessage(timeout)
    if command then
        gYieldResult = RunCommand(command)
    elseif table.getn(gCommandQueue) > 0 then
        local queued = table.remove(gCommandQueue)
        gYieldResult = RunCommand(queued)
    end
    return msg
end

function FlushMessages()
    while HandleGetMessage(1) do
    end
    gCommandQueue = {}
    gMessageQueue = {}
end

function Yield()
    return coroutine.yield()
end

function Pause(ms, stopOnKey)
    local deadline = GetTimer() + ms
    if stopOnKey == nil then
        stopOnKey = false
    end
    while GetTimer() < deadline do
        local msg = WaitForMessage(deadline - GetTimer(), true)
        if msg then
            if stopOnKey and msg.type == kPressAnyKey then
                return
            end
            table.insert(gMessageQueue, msg)
        end
    end
end

-- A movie, or a picture when no movie plays, for ms milliseconds or until
-- closed or a key is pressed. Its layer is always popped again, also when
-- there is nothing to show.
function DisplaySplash(movie, image, ms)
    local id = PushModal("DisplaySplash")
    local translate = GetTag({}, "translate") or false
    local allowInput = GetTag({}, "allowInput") or false
    local disableAbort = GetTag({}, "disableAbort") or false
    inMovie = StartMovie(movie, translate, allowInput)
    local deadline = GetTimer() + ms
    if not inMovie then
        local overlay = GetTag({}, "splashoverlay") or Group({})
        if not image then
            PopModal(id)
            return
        end
        MakeDialog { Bitmap { name = "splashimage", image = image, autoscale = true, overlay } }
        UpdateWindow()
        Pause(50)
        UpdateWindow()
        Pause(50)
    end
    if inMovie or ImageLoaded("splashimage") then
        while true do
            local msg = WaitForMessage(1)
            if not inMovie and GetTimer() > deadline then
                break
            end
            if msg then
                if msg.type == kCloseWindow then
                    break
                end
                if msg.type == kModalClosed then
                    if msg.name == id then
                        break
                    end
                    gClosedWindows[msg.name] = true
                end
                if not disableAbort and msg.type == kPressAnyKey then
                    break
                end
            end
            if inMovie and not IsMoviePlaying() then
                break
            end
        end
    end
    if inMovie then
        StopMovie()
    end
    PopModal(id)
end

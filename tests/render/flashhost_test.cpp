// The movie host: every start fails where no movie player exists, and a player
// made by the test covers the rest: the broken-display refusal, the version
// checks, the movie's text variables, frame and mouse suspension while it
// plays, the full-screen re-size and the frame drawn when it stops.
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data/stringtable.h"
#include "files/platformutil.h"
#include "render/tflashhost.h"
#include "tests/win32/displayfixture.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"
#include "tests/support/platformaccess.h"

namespace
{
// A movie control over a map: names to ids, properties and variables in maps,
// and a record of every call.
class FakePlayer : public IDispatch
{
public:
    explicit FakePlayer(int majorVersion) : mMajor(majorVersion) {}

    // Answers only for IDispatch, and a grant adds a reference that the caller has to release. For
    // another interface the out pointer is left untouched.
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid != IID_IDispatch)
            return E_FAIL;
        AddRef();
        *object = static_cast<IDispatch*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override
    {
        // The count is kept in a local because the object may be gone by the time the value is
        // returned.
        const ULONG left = --mRefs;
        if (!left)
            delete this;
        return left;
    }

    // Gives a name's position in kNames plus one as its id, so "Movie" is 1 and "SetVariable" is
    // 8. The case labels in Invoke rely on this order, so a name added or moved here needs its
    // case and the loop's bound of 8 changed with it. The first unknown name ends the call and
    // leaves the ids after it unwritten.
    HRESULT GetIDsOfNames(REFIID, const char16_t** names, UINT count, LCID, DISPID* ids) override
    {
        static const char* const kNames[] = {"Movie", "Loop", "Playing", "FlashVersion",
                                             "Stop",  "Play", "GetVariable", "SetVariable"};
        for (UINT i = 0; i < count; ++i)
        {
            const std::u16string name = names[i];
            ids[i] = DISPID_UNKNOWN;
            for (int k = 0; k < 8; ++k)
                if (name == std::u16string(kNames[k], kNames[k] + std::strlen(kNames[k])))
                    ids[i] = k + 1;
            if (ids[i] == DISPID_UNKNOWN)
                return DISP_E_UNKNOWNNAME;
        }
        return S_OK;
    }

    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result) override
    {
        // COM passes arguments last first, so this counts back from the end: for a SetVariable
        // call with two arguments, text(0) reads rgvarg[1], the name, and text(1) reads rgvarg[0],
        // the value.
        auto text = [&](UINT fromEnd) { return Narrow(params->rgvarg[params->cArgs - 1 - fromEnd].bstrVal); };
        switch (id)
        {
        case 1: // Movie
            // Like the real control, a loaded movie starts playing by itself.
            if (flags == DISPATCH_PROPERTYPUT)
            {
                mMovie = text(0);
                mPlaying = true;
            }
            return S_OK;
        case 2: // Loop
            if (flags == DISPATCH_PROPERTYPUT)
                mLoop = params->rgvarg[0].boolVal;
            return S_OK;
        case 3: // Playing
            result->vt = VT_BOOL;
            result->boolVal = mPlaying;
            return S_OK;
        case 4: // FlashVersion
            result->vt = VT_I4;
            // The major version sits in the high word: 10 is reported as 10 << 16, which is
            // 655360, with a low word of zero.
            result->lVal = mMajor << 16;
            return S_OK;
        case 5: // Stop
            mPlaying = false;
            mCalls.push_back("Stop");
            return S_OK;
        case 6: // Play
            mPlaying = true;
            mCalls.push_back("Play");
            return S_OK;
        case 7: // GetVariable
            result->vt = VT_BSTR;
            // A name that was not installed reads as an empty string, and the lookup adds it to
            // the map.
            result->bstrVal = Wide(mVariables[text(0)]);
            return S_OK;
        case 8: // SetVariable
            // The value is only recorded. mVariables stays as installed, so a later GetVariable
            // does not see it.
            mCalls.push_back("Set " + text(0) + "=" + text(1));
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    // Both helpers cast one character at a time with no real encoding conversion, so text has to
    // stay ASCII to come through unchanged.
    static std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }
    static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

    int mMajor;
    // Starts at one for the reference that the factory hands out with the new object.
    ULONG mRefs = 1;
    std::string mMovie;
    // True at first, so that finding it false later proves the host turned looping off.
    bool mLoop = true;
    bool mPlaying = false;
    std::map<std::string, std::string> mVariables;
    // Holds the Stop, Play and Set entries in the order they came. Property access and GetVariable
    // leave no entry.
    std::vector<std::string> mCalls;
};

// Gives each test a working folder holding assets/intro.swf and a script object to start movies
// through. A test chooses the player with InstallPlayer, starts a movie, looks at mPlayer, the
// window manager, the log or the presented frames, and then stops it.
class MovieTest : public DisplayTest
{
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        // Saved so that TearDown can go back: the working folder belongs to the whole process and
        // would otherwise carry over into later tests.
        getcwd(mOldFolder, sizeof(mOldFolder));
        // Movies are found through the working folder.
        chdir(mRoot.c_str());
        std::filesystem::create_directories(mRoot / "assets");
        std::ofstream(mRoot / "assets" / "intro.swf") << "movie";
        mScript = new TWindowScript();
    }

    void TearDown() override
    {
        delete mScript;
        // The installed factory captures this fixture, so it must be removed before the fixture is
        // destroyed.
        compat::test::SetMovieControlFactory(nullptr);
        chdir(mOldFolder);
        DisplayTest::TearDown();
    }

    // Installs a player of the given major version; the last one made is kept.
    void InstallPlayer(int major, std::map<std::string, std::string> variables = {})
    {
        // Nothing is made at this point. The factory runs when a control is asked for and builds a
        // fresh player each time, so no state passes from one start to the next.
        compat::test::SetMovieControlFactory(
            [this, major, variables](HWND, const std::string& classId) -> IUnknown*
            {
                // Counted before the class id is checked, so a count of zero means that no control
                // was asked for at all.
                ++mPlayersMade;
                if (classId != "{d27cdb6e-ae6d-11cf-96b8-444553540000}")
                    return nullptr;
                mPlayer = new FakePlayer(major);
                mPlayer->mVariables = variables;
                return mPlayer;
            });
    }

    void LoadStrings(const std::string& rows)
    {
        // Static because the registration is given a pointer and a length, and the text has to
        // outlive this call. A second call replaces it.
        static std::string sheet;
        sheet = "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n" + rows + "</Table></Worksheet></Workbook>\n";
        RegisterMemoryFile("moviestrings.xml", sheet.data(), sheet.size());
        // The plain name is tried only when the first form fails. A failed ASSERT leaves this
        // helper only, not the test that called it.
        ASSERT_TRUE(mPlatform->GetStringTable()->Load("&moviestrings.xml") ||
                    mPlatform->GetStringTable()->Load("moviestrings.xml"));
    }

    // The strings go into the XML unescaped, so they must not contain characters such as & or <.
    static std::string Row(const std::string& label, const std::string& text)
    {
        return "<Row><Cell><Data ss:Type=\"String\">" + label + "</Data></Cell><Cell><Data ss:Type=\"String\">" +
               text + "</Data></Cell></Row>\n";
    }

    HWND FirstChild() { return GetWindow(mWindow, GW_CHILD); }

    char mOldFolder[4096] = {};
    TWindowScript* mScript = nullptr;
    // A raw pointer that holds no reference: the player deletes itself on its last release, so
    // read it only between a successful StartMovie and the StopMovie that follows.
    FakePlayer* mPlayer = nullptr;
    int mPlayersMade = 0;
};
} // namespace

TEST_F(MovieTest, WithoutAPlayerEveryStartFailsAndLeavesTheWindowAsItWas)
{
    // Shown first, so that the check below can tell whether a failed start left the cursor hidden.
    mPlatform->ShowMouse(true);
    EXPECT_FALSE(mScript->StartMovie("intro.swf", false, true));
    EXPECT_FALSE(mScript->IsMoviePlaying());
    EXPECT_EQ(FirstChild(), nullptr) << "control and blocker windows are destroyed";
    EXPECT_TRUE(mPlatformObject->IsMouseVisible());
    TWindowManager* manager = TWindowManager::Get();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->mDrawingSuspended);
    EXPECT_FALSE(manager->mMouseSuspended);
    EXPECT_EQ(LogCount("TFlashHost::Start: movie intro.swf did not start"), 1);
    EXPECT_FALSE(mScript->StartMovie("", false, false));
    EXPECT_EQ(LogCount("did not start"), 1) << "an empty name starts nothing";
}

TEST_F(MovieTest, BrokenDisplayRefusesBeforeAnyWindowIsMade)
{
    InstallPlayer(10);
    TPlatform::SetSetting("dxbroken", "1");
    EXPECT_FALSE(mScript->StartMovie("intro.swf", false, false));
    // Zero shows that the refusal came before the factory was even asked for a control.
    EXPECT_EQ(mPlayersMade, 0);
    EXPECT_EQ(FirstChild(), nullptr);
}

TEST_F(MovieTest, RequiredVersionFollowsTextVariablesAndTheSetting)
{
    struct Case
    {
        bool textVariables;
        int installed;
        const char* setting;
        bool starts;
    };
    // Without text variables version 3 is refused and 4 starts; with them 5 is refused and 6
    // starts. A setting of 9 turns version 8 away and lets 9 in, and a setting of 5 still lets 6
    // start with text variables.
    const Case cases[] = {
        {false, 4, "", true}, {false, 3, "", false}, {true, 5, "", false}, {true, 6, "", true},
        {false, 8, "9", false}, {false, 9, "9", true}, {true, 6, "5", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "text " << c.textVariables << " installed " << c.installed
                                        << " setting '" << c.setting << "'");
        TPlatform::SetSetting("flashmajorversion", c.setting);
        InstallPlayer(c.installed);
        EXPECT_EQ(mScript->StartMovie("intro.swf", c.textVariables, false), c.starts);
        mScript->StopMovie();
    }
}

// Each movie exists in one place: intro.swf under assets, outro.swf in the working folder itself,
// and missing.swf in neither, so its start must fail. The player has to receive the full path of
// the file found.
TEST_F(MovieTest, MovieIsLookedUpUnderAssetsFirst)
{
    InstallPlayer(10);
    ASSERT_TRUE(mScript->StartMovie("intro.swf", false, false));
    EXPECT_EQ(mPlayer->mMovie, GetFullPath("assets/intro.swf").CStr());
    EXPECT_FALSE(mPlayer->mLoop);
    mScript->StopMovie();

    std::ofstream(mRoot / "outro.swf") << "movie";
    ASSERT_TRUE(mScript->StartMovie("outro.swf", false, false));
    EXPECT_EQ(mPlayer->mMovie, GetFullPath("outro.swf").CStr());
    mScript->StopMovie();

    EXPECT_FALSE(mScript->StartMovie("missing.swf", false, false));
}

// The movie names the strings it wants in its textvarnames variable, which the fake player serves
// from the map given to InstallPlayer. FLASH_credits is sent as credits without being named there,
// while flash01_02 is never sent.
TEST_F(MovieTest, TextVariablesComeFromTheStringTable)
{
    LoadStrings(Row("title", "The Case") + Row("subtitle", "Part One") + Row("FLASH_credits", "Made here") +
                Row("flash01_02", "not for movies"));
    struct Case
    {
        const char* names;
        std::vector<std::string> calls;
    };
    // A name counts only when a semicolon ends it, so "title;subtitle" sets title alone. The
    // expected calls also fix the order: the movie is stopped, the named variables are set, then
    // credits, and Play comes last.
    const Case cases[] = {
        {"title;subtitle;",
         {"Stop", "Set title=The Case", "Set subtitle=Part One", "Set credits=Made here", "Play"}},
        {"title;subtitle", {"Stop", "Set title=The Case", "Set credits=Made here", "Play"}},
        {"", {"Stop", "Set credits=Made here", "Play"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.names);
        InstallPlayer(10, {{"textvarnames", c.names}});
        ASSERT_TRUE(mScript->StartMovie("intro.swf", true, false));
        EXPECT_EQ(mPlayer->mCalls, c.calls);
        mScript->StopMovie();
    }
}

TEST_F(MovieTest, PlayingSuspendsFramesAndInteractiveMoviesTakeTheMouse)
{
    SetAssetManager(mAssets);
    SetDisplay(800, 600, false);
    TWindowManager* manager = TWindowManager::Get();
    ASSERT_NE(manager, nullptr);
    mPlatform->ShowMouse(true);

    InstallPlayer(10);
    ASSERT_TRUE(mScript->StartMovie("intro.swf", false, true));
    EXPECT_TRUE(mScript->IsMoviePlaying());
    EXPECT_TRUE(manager->mDrawingSuspended);
    EXPECT_TRUE(manager->mMouseSuspended);
    EXPECT_FALSE(mPlatformObject->IsMouseVisible()) << "the engine's cursor hides while the movie plays";
    EXPECT_NE(FirstChild(), nullptr);

    // Stands for a movie that ran to its end by itself. IsMoviePlaying turns false, and the checks
    // for resumed frames and mouse follow only after StopMovie.
    mPlayer->mPlaying = false;
    EXPECT_FALSE(mScript->IsMoviePlaying());
    mScript->StopMovie();
    EXPECT_FALSE(manager->mDrawingSuspended);
    EXPECT_FALSE(manager->mMouseSuspended);
    EXPECT_TRUE(mPlatformObject->IsMouseVisible());
    EXPECT_EQ(FirstChild(), nullptr);

    // A movie that is not interactive keeps the mouse with the engine.
    ASSERT_TRUE(mScript->StartMovie("intro.swf", false, false));
    EXPECT_TRUE(manager->mDrawingSuspended);
    EXPECT_FALSE(manager->mMouseSuspended);
    mScript->StopMovie();
    SetAssetManager(nullptr);
}

TEST_F(MovieTest, StopShowsOneFrameOfTheBaseScreenColour)
{
    SetAssetManager(mAssets);
    SetDisplay(800, 600, false);
    TWindowManager* manager = TWindowManager::Get();
    ASSERT_NE(manager, nullptr);
    if (!manager->GetBaseScreen())
        manager->SetBaseScreen(new TScreen());
    TRenderer* renderer = Renderer();
    ASSERT_TRUE(renderer->BeginDraw(false));
    // The screen is painted white first, so that a black pixel later can only come from a frame
    // drawn afterwards.
    renderer->FillRect(TRect(0, 0, 800, 600), TVec4(1, 1, 1, 1));
    renderer->EndDraw(true);

    InstallPlayer(10);
    ASSERT_TRUE(mScript->StartMovie("intro.swf", false, false));
    // Taken after the start, so that only frames presented by StopMovie are counted.
    const int before = compat::test::PresentedFrameCount();
    mScript->StopMovie();
    EXPECT_GT(compat::test::PresentedFrameCount(), before);
    int width = 0, height = 0;
    const std::vector<uint32_t> frame = compat::test::LastPresentedFrame(&width, &height);
    ASSERT_FALSE(frame.empty());
    // This is the pixel at x 400, y 300, the middle of the 800 x 600 picture. The mask drops
    // alpha, so only the colour has to be black.
    EXPECT_EQ(frame[300 * width + 400] & 0xFFFFFF, 0u);
    SetAssetManager(nullptr);
}

TEST_F(MovieTest, StopWithoutAMovieDrawsNothing)
{
    SetAssetManager(mAssets);
    SetDisplay(800, 600, false);
    TWindowManager* manager = TWindowManager::Get();
    ASSERT_NE(manager, nullptr);
    if (!manager->GetBaseScreen())
        manager->SetBaseScreen(new TScreen());
    struct Case
    {
        const char* what;
        int installed; // major version of the player, 0 for none
        const char* movie;
    };
    const Case cases[] = {
        {"no player", 0, "intro.swf"},
        {"a player too old", 3, "intro.swf"},
        {"a missing movie", 10, "missing.swf"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.installed)
            InstallPlayer(c.installed);
        else
            compat::test::SetMovieControlFactory(nullptr);
        // Taken anew for each case, so that a frame drawn in one cannot hide or cause a failure in
        // the next.
        const int before = compat::test::PresentedFrameCount();
        // A refused start throws its host away, which stops it.
        EXPECT_FALSE(mScript->StartMovie(c.movie, false, false));
        mScript->StopMovie();
        EXPECT_EQ(compat::test::PresentedFrameCount(), before) << "a refused movie flashes no frame";
    }
    const int before = compat::test::PresentedFrameCount();
    // A host that was never started: Stop must cope with having no control and present nothing.
    TFlashHost never("intro.swf");
    never.Stop();
    EXPECT_EQ(compat::test::PresentedFrameCount(), before);
    SetAssetManager(nullptr);
}

TEST_F(MovieTest, FullScreenMovieKeepsTheWindowAtItsStartingSize)
{
    SetAssetManager(mAssets);
    SetDisplay(800, 600, true);
    if (!Display()->IsFullscreen())
        GTEST_SKIP() << "full screen could not be set up";
    PlatformState(mPlatformObject).AppActive() = true;
    InstallPlayer(10);
    ASSERT_TRUE(mScript->StartMovie("intro.swf", false, false));
    RECT client = {};
    GetClientRect(mWindow, &client);
    // The size is measured rather than assumed. With a client area of 800 x 600 the window is
    // shrunk below to 640 x 480.
    const int width = client.right - client.left, height = client.bottom - client.top;

    // The client origin in screen coordinates is used for the move, so that the size is what
    // changes and not the place.
    POINT origin = {0, 0};
    ClientToScreen(mWindow, &origin);
    MoveWindow(mWindow, origin.x, origin.y, width - 160, height - 120, TRUE);
    // This call does more than ask: the check for a changed size runs inside it, so it has to come
    // after MoveWindow and before the log and the client area are examined.
    EXPECT_TRUE(mScript->IsMoviePlaying());
    EXPECT_TRUE(LogHas(TString::Format("TFlashHost::IsPlaying: Resizing platform hwnd to %dx%d from %dx%d", width,
                                       height, width - 160, height - 120)
                           .CStr()));
    GetClientRect(mWindow, &client);
    EXPECT_EQ(client.right - client.left, width);
    EXPECT_EQ(client.bottom - client.top, height);
    mScript->StopMovie();
    SetAssetManager(nullptr);
}

// The filter is static and takes a window procedure's arguments, so it can be called directly with
// no movie running. Zero is the usual result for a message that has been handled.
TEST_F(MovieTest, RightClicksNeverReachTheMovie)
{
    EXPECT_EQ(TFlashHost::RightClickFilter(mWindow, WM_RBUTTONDOWN, 0, 0), 0);
    EXPECT_EQ(TFlashHost::RightClickFilter(mWindow, WM_RBUTTONUP, 0, 0), 0);
}

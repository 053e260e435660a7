// Stand-in for the movie control and the library that hosts controls in
// windows: a control window of the class "AtlAxWin" whose text names the
// control, and the control's dispatch interface reached from that window.
// No movie player exists on this platform, so no control is ever created and
// every host takes its failure path; tests install a player of their own.
#pragma once

#include <functional>
#include <string>

#include "compat/video/ddraw7.h"
#include "compat/window/windows.h"

typedef LONG DISPID;
typedef DWORD LCID;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);

enum : WORD
{
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11
};

// A dispatch value: empty, a 32-bit integer, a UTF-16 text or a bool.
struct VARIANT
{
    WORD vt = VT_EMPTY;
    LONG lVal = 0;
    bool boolVal = false;
    std::u16string bstrVal;
};

// Arguments in reverse order, as dispatch calls pass them; a property put names
// its value argument DISPID_PROPERTYPUT.
struct DISPPARAMS
{
    VARIANT* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    UINT cArgs = 0;
    UINT cNamedArgs = 0;
};

struct IDispatch : IUnknown
{
    virtual HRESULT GetIDsOfNames(REFIID riid, const char16_t** names, UINT count, LCID locale,
                                  DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                           VARIANT* result) = 0;
};

extern const IID IID_NULL;
extern const IID IID_IDispatch;

HRESULT CoInitialize(void* reserved);

// The control host: registers the "AtlAxWin" window class; the control of such a
// window, created from the class id in its window text.
BOOL AtlAxWinInit();
HRESULT AtlAxGetControl(HWND window, IUnknown** control);

namespace compat::test
{
// Makes the control of an "AtlAxWin" window from its class id text (null: none).
// The factory's object is handed out with one reference for the caller.
using MovieControlFactory = std::function<IUnknown*(HWND window, const std::string& classId)>;
void SetMovieControlFactory(MovieControlFactory factory);
} // namespace compat::test

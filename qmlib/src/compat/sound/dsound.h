// DirectSound as the sound manager and its streams use it: one device mixing
// its secondary buffers at 44100 Hz, 16-bit stereo, into one SDL audio device.
// Secondary buffers are ring buffers of 16-bit PCM in their own rate and
// channel count; their play cursor advances with the samples mixed, and the
// write cursor runs a fixed lead ahead of it. Result codes and flag values are
// the real ones, because the engine logs and compares them.
#pragma once

#include "compat/video/ddraw7.h"

// ---- Result codes ------------------------------------------------------------------

constexpr HRESULT MakeDSHResult(unsigned code)
{
    return static_cast<HRESULT>(0x88780000u + code);
}

constexpr HRESULT DS_OK = S_OK;
constexpr HRESULT DSERR_GENERIC = E_FAIL;
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DSERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DSERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT DSERR_ALLOCATED = MakeDSHResult(10);
constexpr HRESULT DSERR_CONTROLUNAVAIL = MakeDSHResult(30);
constexpr HRESULT DSERR_INVALIDCALL = MakeDSHResult(50);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = MakeDSHResult(70);
constexpr HRESULT DSERR_BADFORMAT = MakeDSHResult(100);
constexpr HRESULT DSERR_NODRIVER = MakeDSHResult(120);
constexpr HRESULT DSERR_ALREADYINITIALIZED = MakeDSHResult(130);
constexpr HRESULT DSERR_BUFFERLOST = MakeDSHResult(150);
constexpr HRESULT DSERR_OTHERAPPHASPRIO = MakeDSHResult(160);
constexpr HRESULT DSERR_UNINITIALIZED = MakeDSHResult(170);

// ---- Flags and limits --------------------------------------------------------------

constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_STATIC = 0x00000002;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x00000004;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr DWORD DSBCAPS_STICKYFOCUS = 0x00004000;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

constexpr DWORD DSBPLAY_LOOPING = 0x00000001;

constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;

constexpr WORD WAVE_FORMAT_PCM = 1;

// ---- Structures --------------------------------------------------------------------

typedef struct tWAVEFORMATEX
{
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
} WAVEFORMATEX, *LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;

// dwSize is sizeof(DSBUFFERDESC) (the structure holds a pointer, so its size
// follows the host).
typedef struct _DSBUFFERDESC
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;
} DSBUFFERDESC, *LPDSBUFFERDESC;
typedef const DSBUFFERDESC* LPCDSBUFFERDESC;

// ---- Interfaces --------------------------------------------------------------------

struct IDirectSoundBuffer : IUnknown
{
    virtual HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) = 0;
    virtual HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten) = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    virtual HRESULT GetStatus(LPDWORD status) = 0;
    // Locks `bytes` from `offset`; a range that passes the buffer's end goes on
    // in the second region from its start. Flags must be 0.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD bytes1, LPVOID* audio2,
                         LPDWORD bytes2, DWORD flags) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT SetFormat(LPCWAVEFORMATEX format) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) = 0;
    virtual HRESULT Restore() = 0;
};
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;

struct IDirectSound : IUnknown
{
    virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, IUnknown* outer) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
};
typedef IDirectSound* LPDIRECTSOUND;

extern const IID IID_IDirectSound;
extern const IID IID_IDirectSoundBuffer;

// Opens the default device (device must be null). Fails with DSERR_NODRIVER
// when no audio device can be opened.
HRESULT DirectSoundCreate(const GUID* device, LPDIRECTSOUND* directSound, IUnknown* outer);

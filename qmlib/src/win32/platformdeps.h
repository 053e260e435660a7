// The subsystems the platform drives that are built beside it. Each is used
// once its header exists; until then the platform runs without it, as it does
// when the subsystem is missing at run time (no renderer, no string table).
#pragma once

#if __has_include("data/asset.h")
#include "data/asset.h"
#define QM_HAVE_ASSETMANAGER 1
#else
#define QM_HAVE_ASSETMANAGER 0
#endif

#if __has_include("data/stringtable.h")
#include "data/stringtable.h"
#define QM_HAVE_STRINGTABLE 1
#else
#define QM_HAVE_STRINGTABLE 0
#endif

#if __has_include("data/xml.h")
#include "data/xml.h"
#define QM_HAVE_XML 1
#else
#define QM_HAVE_XML 0
#endif

#if __has_include("render/trenderer.h") && __has_include("win32/dxdisplayhandler.h")
#include "render/trenderer.h"
#include "win32/dxdisplayhandler.h"
#define QM_HAVE_RENDERER 1
#else
#define QM_HAVE_RENDERER 0
#endif

#if __has_include("render/ttexture.h")
#include "render/ttexture.h"
#define QM_HAVE_TEXTURE 1
#else
#define QM_HAVE_TEXTURE 0
#endif

// The vector-font rasteriser, made and calibrated by the first display mode.
#if __has_include("render/qmminivecdraw.h")
#include "render/qmminivecdraw.h"
#define QM_HAVE_VECDRAW 1
#else
#define QM_HAVE_VECDRAW 0
#endif

#if __has_include("ui/twindow.h")
#include "ui/twindow.h"
#include "ui/tmodalwindow.h"
#define QM_HAVE_WINDOWS 1
#else
#define QM_HAVE_WINDOWS 0
#endif

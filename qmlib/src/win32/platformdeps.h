// The subsystems the platform drives that are built beside it: the asset
// manager, string table and XML reader it creates at start-up, the renderer
// and display handler, textures, the vector-font rasteriser (made and
// calibrated by the first display mode) and the windows.
#pragma once

#include "data/asset.h"
#include "data/stringtable.h"
#include "data/xml.h"
#include "render/qmminivecdraw.h"
#include "render/trenderer.h"
#include "render/ttexture.h"
#include "ui/tmodalwindow.h"
#include "ui/twindow.h"
#include "win32/dxdisplayhandler.h"

// Builders of sound data sources, chosen by a sound file's extension.
#pragma once

#include "base/tstring.h"

// Registers the Ogg Vorbis decoder for the extension "ogg".
void RegisterOggDataSourceBuilder();
// True once a decoder is registered for the extension (lower case, no dot).
bool HasDataSourceBuilder(const TString& extension);

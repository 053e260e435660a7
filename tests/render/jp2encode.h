// Makes JPEG 2000 pictures of one colour in memory with the library the decoder
// uses, so a test can have a picture of any size without a fixture file, and
// registers them as memory files for the engine's file layer.
#pragma once

#include <openjpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "files/assetindex.h"

struct TJp2Picture
{
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t components = 3;
    uint8_t value = 128;
    // A JP2 file, else a raw code stream.
    bool jp2 = true;
};

namespace jp2encode
{

// The encoder's output: it seeks back to fill in lengths.
struct TOutput
{
    std::vector<unsigned char> bytes;
    size_t at = 0;
};

inline OPJ_SIZE_T Write(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* out = static_cast<TOutput*>(user);
    if (out->bytes.size() < out->at + count)
    {
        out->bytes.resize(out->at + count);
    }
    std::memcpy(out->bytes.data() + out->at, buffer, count);
    out->at += count;
    return count;
}

inline OPJ_OFF_T Skip(OPJ_OFF_T count, void* user)
{
    auto* out = static_cast<TOutput*>(user);
    out->at += static_cast<size_t>(count);
    if (out->bytes.size() < out->at)
    {
        out->bytes.resize(out->at);
    }
    return count;
}

inline OPJ_BOOL Seek(OPJ_OFF_T offset, void* user)
{
    auto* out = static_cast<TOutput*>(user);
    out->at = static_cast<size_t>(offset);
    if (out->bytes.size() < out->at)
    {
        out->bytes.resize(out->at);
    }
    return OPJ_TRUE;
}

inline void Quiet(const char*, void*) {}

} // namespace jp2encode

// The picture's file, or nothing when the library cannot make it. Lossless,
// 64 x 64 code blocks and as many levels (up to 5) as the smaller side holds.
inline std::vector<unsigned char> EncodeJp2(const TJp2Picture& picture)
{
    std::vector<opj_image_cmptparm_t> parts(picture.components);
    for (opj_image_cmptparm_t& part : parts)
    {
        std::memset(&part, 0, sizeof part);
        part.dx = part.dy = 1;
        part.w = picture.width;
        part.h = picture.height;
        part.prec = 8;
    }
    opj_image_t* image = opj_image_create(picture.components, parts.data(),
                                          picture.components < 3 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
    if (!image)
    {
        return {};
    }
    image->x1 = picture.width;
    image->y1 = picture.height;
    for (uint32_t c = 0; c < picture.components; ++c)
    {
        std::fill_n(image->comps[c].data, size_t{picture.width} * picture.height, OPJ_INT32{picture.value});
    }
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0;
    parameters.cp_disto_alloc = 1;
    int resolutions = 1;
    while (resolutions < 6 && (std::min(picture.width, picture.height) >> resolutions) > 0)
    {
        ++resolutions;
    }
    parameters.numresolution = resolutions;

    jp2encode::TOutput output;
    opj_codec_t* codec = opj_create_compress(picture.jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
    opj_set_error_handler(codec, jp2encode::Quiet, nullptr);
    opj_set_warning_handler(codec, jp2encode::Quiet, nullptr);
    opj_set_info_handler(codec, jp2encode::Quiet, nullptr);
    opj_stream_set_user_data(stream, &output, nullptr);
    opj_stream_set_write_function(stream, jp2encode::Write);
    opj_stream_set_skip_function(stream, jp2encode::Skip);
    opj_stream_set_seek_function(stream, jp2encode::Seek);
    const bool ok = opj_setup_encoder(codec, &parameters, image) &&
                    opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok ? output.bytes : std::vector<unsigned char>{};
}

// Encodes the picture and registers it as a memory file of the name; false
// when it could not be made.
inline bool RegisterJp2Picture(const std::string& name, const TJp2Picture& picture)
{
    static std::map<std::string, std::vector<unsigned char>> sMade;
    std::vector<unsigned char>& bytes = sMade[name];
    bytes = EncodeJp2(picture);
    if (bytes.empty())
    {
        return false;
    }
    RegisterMemoryFile(TString(name.c_str()), bytes.data(), bytes.size());
    return true;
}

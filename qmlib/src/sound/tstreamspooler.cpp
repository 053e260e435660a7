#include "sound/tstreamspooler.h"

#include <algorithm>
#include <cstring>

TStreamSpooler::TStreamSpooler(const std::shared_ptr<TSoundDataSource>& source)
    : mSource(source.get()), mKeep(source)
{
}

bool TStreamSpooler::Fill(uint32_t count, void* destination, uint32_t& written, bool loop)
{
    std::memset(destination, 0, count);
    written = 0;
    if (!mSource || count == 0)
        return true;
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t size = mSource->GetSize();
    bool ended = false;
    while (count > 0 && !ended)
    {
        uint32_t k = count;
        if (mPosition + uint64_t(count) > size)
        {
            k = mPosition < size ? static_cast<uint32_t>(size - mPosition) : 0;
            ended = true;
        }
        uint32_t got = k > 0 ? mSource->Read(out + written, mPosition, k) : 0;
        if (got < k)
            ended = true;
        mPosition += got;
        written += got;
        count -= got;
        if (ended && loop)
        {
            mPosition = 0;
            // Data that gives nothing (none at all, or a read that failed)
            // would wrap for ever: it ends here instead.
            ended = got == 0 && (k > 0 || size == 0);
        }
    }
    return !ended;
}

void TStreamSpooler::Seek(float seconds)
{
    if (!mSource)
        return;
    int channels = mSource->GetChannels();
    double samples = double(mSource->GetSampleRate()) * double(std::max(seconds, 0.0f)) * channels;
    uint64_t position = static_cast<uint64_t>(samples) * 2;
    // A time past the end is the end; positions stay on whole sample frames,
    // so the channels do not change places.
    uint32_t frame = 2 * static_cast<uint32_t>(std::max(channels, 1));
    position = std::min<uint64_t>(position, mSource->GetSize());
    mPosition = static_cast<uint32_t>(position - position % frame);
}

float TStreamSpooler::GetDuration()
{
    return mSource ? static_cast<float>(mSource->GetDuration()) : 0.0f;
}

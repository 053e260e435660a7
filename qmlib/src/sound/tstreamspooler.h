// The feed of a sound stream: reads a data source's PCM from its own byte
// position, wrapping to the start when the stream loops.
#pragma once

#include "sound/sounddatasource.h"

#include <cstdint>
#include <memory>

class TStreamSpooler
{
public:
    explicit TStreamSpooler(const std::shared_ptr<TSoundDataSource>& source);
    virtual ~TStreamSpooler() = default;
    TStreamSpooler(const TStreamSpooler&) = delete;
    TStreamSpooler& operator=(const TStreamSpooler&) = delete;

    // Fills `count` bytes of `destination` (silence after the data); true when
    // all came from the data without reaching its end.
    virtual bool Fill(uint32_t count, void* destination, uint32_t& written, bool loop);
    // Moves to a time; a time past the end stops at the end of the data.
    virtual void Seek(float seconds);
    virtual float GetDuration();
    virtual void Delete() { delete this; }
    virtual void Rewind() { Seek(0.0f); }

    uint32_t GetPosition() const { return mPosition; }

private:
    TSoundDataSource* mSource;
    std::shared_ptr<TSoundDataSource> mKeep;
    uint32_t mPosition = 0;
};

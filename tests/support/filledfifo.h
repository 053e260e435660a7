// A FIFO that the test itself holds open for reading and writing, filled with
// some bytes. Opening it never waits, so code that wrongly opened it would not
// hang the test; it would read the bytes instead, which Unread() shows.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

class FilledFifo
{
public:
    FilledFifo(const std::string& path, const std::string& bytes) : mBytes(bytes)
    {
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
        mFd = open(path.c_str(), O_RDWR | O_NONBLOCK);
        EXPECT_GE(mFd, 0) << path;
        EXPECT_EQ(write(mFd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())) << path;
    }
    ~FilledFifo()
    {
        if (mFd >= 0)
            close(mFd);
    }
    FilledFifo(const FilledFifo&) = delete;
    FilledFifo& operator=(const FilledFifo&) = delete;

    // Whether everything written is still there, and nothing more: takes it out.
    bool Untouched()
    {
        std::string back(mBytes.size() + 64, '\0');
        ssize_t n = read(mFd, back.data(), back.size());
        return n == static_cast<ssize_t>(mBytes.size()) && back.compare(0, mBytes.size(), mBytes) == 0;
    }

private:
    std::string mBytes;
    int mFd = -1;
};

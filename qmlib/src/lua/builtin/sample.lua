-- chunk name: qmsample
-- A sample built-in chunk. It is compiled and embedded at build time like the
-- engine's own built-in chunks, so the tests can run it by its chunk name.
gSampleChunkLoaded = true

function SampleChunkGreeting(name)
    return "hello, " .. name
end

function SampleChunkFail()
    error("sample failure")
end

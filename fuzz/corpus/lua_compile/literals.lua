print L"abc"
local s = L"\x263A" .. 1
local h = 0xFFFFFFFF + 0x12345678
local e = "\x41\xg"

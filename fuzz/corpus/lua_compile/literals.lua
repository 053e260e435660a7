print L"abc"
local s = L"\x263A" .. 1
local h = 0xFFFFFFFF + 0x123456789
local e = "\x41\xg"

x = "\x41" .. L"\x263A"
while 1 do break 2 end

-- The cross-promotion screen: the makers' other games, each with its cover
-- and a link to its page, the makers' logo and a button to their site. The
-- texts and links come from xsell/xsell.xml; SetupXSell fills them in, hides
-- the entries the file has no game for and centres the covers and logos on
-- the points given here. Opened with DoModal( 'xsell/xsell.lua' ).

local ink = { 0.22, 0.13, 0.05, 1 }
local buttonFaces = { 'xsell/button.png', 'xsell/button_down.png', 'xsell/button_over.png' }

local function ButtonLabel(label)
    return Text{ name = 'label', w = 140, h = 36, flags = kHAlignCenter + kVAlignCenter, label = label,
                 font = { 'fonts/sansbold.mvec', 18, { 1, 0.96, 0.86, 1 } } }
end

local screen = {
    fit = true,
    SetStyle{ font = { 'fonts/serif.mvec', 17, ink } },
    Bitmap{ name = 'paper', image = 'xsell/paper.png', scale = 100 },
    Text{ name = 'centertext1', x = 0, y = 24, w = 800, h = 44, flags = kHAlignCenter,
          font = { 'fonts/serif.mvec', 32, ink } },
    Text{ name = 'centertext2', x = 0, y = 70, w = 800, h = 28, flags = kHAlignCenter },
}

-- Four places for games, two by two, with their covers; each cover is
-- centred on its point.
local places = { { 40, 130, 'xsell/cover1.png' }, { 420, 130, 'xsell/cover2.png' },
                 { 40, 300, 'xsell/cover3.png' }, { 420, 300, 'xsell/cover1.png' } }
for i = 1, table.getn(places) do
    local n = i
    local x, y = places[n][1], places[n][2]
    table.insert(screen, Button{ name = 'xsellbutton' .. n, x = x + 40, y = y + 40, graphics = { places[n][3] },
                                 command = function() LaunchGameLink(n) end })
    table.insert(screen, Text{ name = 'descrip' .. n, x = x + 90, y = y, w = 280, h = 150 })
end

table.insert(screen, Bitmap{ name = 'quillmoorlogo', image = 'xsell/makerlogo.png', x = 120, y = 520 })
table.insert(screen, Bitmap{ name = 'sitelogo', image = 'xsell/sitelogo.png', x = 330, y = 520 })
table.insert(screen, Button{ name = 'gamesite', x = 530, y = 520, graphics = buttonFaces,
                             command = function() LaunchGameLink(0) end, ButtonLabel('xsell_site') })
table.insert(screen, Button{ name = 'back', x = 640, y = 550, graphics = buttonFaces, close = true, cancel = true,
                             ButtonLabel('xsell_back') })

MakeDialog{ XSellWindow(screen) }
SetupXSell()

-- The tutorial popup: a header and a body text on a paper panel, with a Yes
-- and a No button. Before opening it the game names the labels of the two
-- texts in the game state ("tutorial_popup_header", "tutorial_popup_body");
-- the popup fills them in, and the answer goes to the game state as
-- "tut_popup_yes" or "tut_popup_no". DoModal returns the button's name.
local kFont = "fonts/dialogfont.mvec"
local kInk = Color(58, 47, 37)

local function AnswerButton(name, label, x, answer)
    return Button{ name = name, x = x, y = 188, w = 96, h = 32, close = true, command = answer,
        graphics = { "ui/common/buttons/buttonup.png", "ui/common/buttons/buttondown.png",
                     "ui/common/buttons/buttonrollover.png" },
        sound = "audio/sound/click_select1.ogg",
        Text{ name = "label", x = 0, y = 0, w = 96, h = 32, label = label,
              flags = kHAlignCenter + kVAlignCenter, font = { kFont, 16, kInk } } }
end

-- The popup opens below the heading of the screen under it (whose text ends
-- near y 208), so it hides none of the heading's letters.
MakeDialog{
    TutorialPopup{ name = "tutorialpopup", x = kCenter, y = 220, w = 420, h = 240,
        Bitmap{ name = "panel", x = 0, y = 0, image = "ui/common/bg/tutorialpopup.png" },
        Text{ name = "header", x = 24, y = 18, w = 372, h = 36, label = "tut_popup_title",
              flags = kHAlignCenter + kVAlignCenter, font = { kFont, 24, kInk } },
        Text{ name = "bodytext", x = 24, y = 62, w = 372, h = 112, label = "",
              flags = kHAlignCenter + kVAlignCenter, font = { kFont, 17, kInk } },
        AnswerButton("Yes", "yes", 90, function() TutorialPopupOnBtnYesClick() end),
        AnswerButton("No", "no", 234, function() TutorialPopupOnBtnNoClick() end),
    },
}

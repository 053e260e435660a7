-- A cutscene: its movie, or its picture until a click or a key, then the
-- next level of the flow or the credits. The splash is drawn in the styles
-- below; a game that styles its movies sets them before.
FlashStyle = FlashStyle or {}
DefaultStyle = DefaultStyle or {}
MakeDialog{
    Cutscene{ name = "basewindow", x = 0, y = 0, w = 800, h = 600, flow = ReadFile("scripts/flow01.lua") },
}

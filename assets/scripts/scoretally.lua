-- The chapter score tally's screen until its controller exists. The tally
-- records the chapter's score in the local high-score table; "High scores"
-- shows the table, from which the score can be submitted.
ReadFile("scripts/sampleui.lua")
SampleLevelScreen("kind_scoretally", "ui/sample/bg_tally.jpg", {
    SampleButton{ name = "highscores", text = "highscores", x = 560, y = 530,
                  command = function() DoModal("scripts/hiscore.lua") end },
})

-- The sample game's one chapter: the story's opening cutscene, where New game
-- starts, then a title card, a hidden-object scene, a torn-picture puzzle, a
-- dialogue scene and the score tally. Each level's
-- "title" is the string-table label of the name it shows; "transitionOut" is
-- how the screen changes when the level is left (between them the levels use
-- all five kinds: the gray snapshot, the circle, the snapshot closing in a
-- circle, the slow fade and the fade). The rain plays in the study and stops
-- after the puzzle. The tally has no "next", so the chapter ends on the main
-- menu.
return {
    { name = "cut_intro01", table = { title = "level_cut_intro01" } },
    { name = "chp_01", table = { title = "level_chp_01", transitionOut = { type = 3 } } },
    { name = "hog_study01", table = { title = "level_hog_study01", ambient = "audio/ambient/rain.ogg",
                                      transitionOut = { type = 2, fadeCircleX = 400, fadeCircleY = 300 } } },
    { name = "tpg_letter01", table = { title = "level_tpg_letter01", ambient = "stop",
                                       transitionOut = { type = 4 } } },
    { name = "dia_inspector01", table = { title = "level_dia_inspector01", transitionOut = { type = 1 } } },
    { name = "sco_01", table = { title = "level_sco_01" } },
}

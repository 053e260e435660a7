-- The sample game's one chapter: a title card, a hidden-object scene, a
-- torn-picture puzzle, a dialogue scene and the score tally. Each level's
-- "title" is the string-table label of the name it shows; "transitionOut" is
-- how the screen changes when the level is left. The tally has no "next", so
-- the chapter ends on the main menu.
return {
    { name = "chp_01", table = { title = "level_chp_01" } },
    { name = "hog_study01", table = { title = "level_hog_study01",
                                      transitionOut = { type = 2, fadeCircleX = 400, fadeCircleY = 300 } } },
    { name = "tpg_letter01", table = { title = "level_tpg_letter01" } },
    { name = "dia_inspector01", table = { title = "level_dia_inspector01", transitionOut = { type = 1 } } },
    { name = "sco_01", table = { title = "level_sco_01" } },
}

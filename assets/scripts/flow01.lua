-- The sample game's one chapter: the story's opening cutscene, where New game
-- starts, then a title card, a hidden-object scene, a torn-picture puzzle,
-- the assembly, persuasion, headline, word-search and story-writing puzzles,
-- the three darkroom puzzles that print the story's photograph,
-- the town's map, the police station with its dialogue scene, the map again,
-- the score tally, the morning paper and the closing cutscene, which opens
-- the credits. Each level's
-- "title" is the string-table label of its name, which no screen shows;
-- "transitionOut" is
-- how the screen changes when the level is left (between them the levels use
-- all five kinds: the gray snapshot, the circle, the snapshot closing in a
-- circle, the slow fade and the fade). The rain plays in the study, thunder
-- greets the player there, and the rain stops after the puzzle. The credits
-- lead back to the main menu.
return {
    -- The letter on the doorstep, until a click or a key.
    { name = "cut_intro01", table = { title = "level_cut_intro01", graphic = "ui/story/cut_intro01.jpg" } },
    -- Typed on black in silence, held a second and a half.
    { name = "chp_01", table = { title = "level_chp_01", chapter = 1, bgm = "stop", delay = 1500,
                                 label = "chapter01_title", labelsub = "level_chp_01",
                                 transitionOut = { type = 3 } } },
    -- The professor's study. The scene tutorials teach by level name, and
    -- this name is the one whose lessons open the game: the welcome popups,
    -- the inventory, the puzzle and the chain reminders.
    { name = "hog_ginjointalley01", table = {
        title = "level_hog_ginjointalley01", ambient = "audio/ambient/rain.ogg", sfx = "audio/sound/thunder.ogg",
        -- The storeroom behind the study hears the rain only through the wall.
        ambient_sub = "audio/ambient/storeroom.ogg",
        transitionOut = { type = 2, fadeCircleX = 400, fadeCircleY = 300 },
        -- Ten names to find of those in the two rooms: the seven keys (one
        -- chain of seven, the shortest this scene's lessons accept), the
        -- letter, the revolver, the small key of the jewel box and the parcel
        -- the letter sends the player to always, five more drawn at random.
        -- The locket in the box is listed too, in red until the box is open.
        -- The list shows them in three rows of four.
        num = 10, objects = { "key", "letter", "revolver", "boxkey", "parcel" },
        -- The doors between the rooms, the switch and the bulb's light are
        -- part of the rooms, never things to find.
        exclude = { "storedoor", "studydoor", "switch", "bulb" },
        portals = { { doorname = "storedoor", level = 1 }, { doorname = "studydoor", level = 0 } },
        -- The storeroom's switch puts the flat in the dark, where the patrol
        -- cannot see the player; the bulb's light goes out with it.
        lightswitches = { "switch" }, lightsources = { "bulb" },
        -- Reading the letter tells the player where to look next.
        triggers = {
            { object = "letter", speech = "hog_ginjointalley01_letter_speech",
              bg = "rooms/study01/popup_letter", subtitle = "hog_ginjointalley01_letter_sub", x = 400, y = 220,
              xbutton = { "ui/hiddenobject/popup/close_up", "ui/hiddenobject/popup/close_down",
                          "ui/hiddenobject/popup/close_over", "ui/hiddenobject/popup/close_disabled" },
              xbuttonX = 570, xbuttonY = 330 } },
        timemode = 0, tutorialid = 0, numListRow = 3, numListCol = 4,
        -- A cool night veil over the objects, as over the room.
        lighting = "rooms/study01/lighting",
        -- Someone walks the corridor: the first time after four finds, then
        -- every 40 to 70 s; an approach takes 20 s. In the study the steps
        -- sound through the storeroom's door between the picture and the
        -- bookcase, and the challenge comes from there; in the storeroom they
        -- come to its door on the corridor, on the right.
        patrol = { initialwait = 4, intervalmin = 40000, intervalmax = 70000, eta = 20000,
                   footpos = { { x = 490, y = 120 }, { x = 737, y = 180 } },
                   challengepos = { { x = 490, y = 210 }, { x = 690, y = 200 } },
                   challengetext = "hog_ginjointalley01_challenge" },
        -- Two rooms: the study and the storeroom behind it. Positions are
        -- the centres of the pictures; everything to find stands above the
        -- HUD, whose top edge is at y = 445. Later records lie above earlier
        -- ones and take clicks first.
        assets = {
            { folder = "rooms/study01/", objects = {
                { type = "scenery", name = "bg_study", image = "bg", imageX = 400, imageY = 300 },
                -- The storeroom's door behind the desk, under everything on it.
                { name = "storedoor", image = "storedoor", imageX = 491, imageY = 193 },
                -- On the desk, the letter's end under the lamp's foot.
                { name = "watch", image = "watch", imageX = 292, imageY = 318 },
                { name = "magnifier", image = "magnifier", imageX = 352, imageY = 318 },
                { name = "inkwell", image = "inkwell", imageX = 418, imageY = 328 },
                { name = "letter", image = "letter", imageX = 484, imageY = 330,
                  whole = "letter_whole", wholeX = 484, wholeY = 330 },
                -- On the armchair's back and the window sill.
                { name = "key", image = "key", imageX = 130, imageY = 244 },
                { name = "candle", image = "candle", imageX = 242, imageY = 262,
                  shadow = "candle_shadow", shadowX = 245, shadowY = 265 },
                -- On the wall: the hat on its hook, the spectacles on the
                -- picture frame.
                { name = "hat", image = "hat", imageX = 262, imageY = 132 },
                { name = "spectacles", image = "spectacles", imageX = 366, imageY = 172,
                  hotspot = "spectacles_hit", hotspotX = 366, hotspotY = 172 },
                -- In the gaps of the bookcase, top shelf to bottom.
                { name = "teacup", image = "teacup", imageX = 593, imageY = 104,
                  shadow = "teacup_shadow", shadowX = 596, shadowY = 107 },
                { name = "revolver", image = "revolver", imageX = 739, imageY = 101 },
                { name = "compass", image = "compass", imageX = 615, imageY = 190 },
                { name = "key", image = "key_tilt", imageX = 582, imageY = 278 },
                { name = "pipe", image = "pipe", imageX = 700, imageY = 285 },
                { name = "quill", image = "quill", imageX = 650, imageY = 357,
                  hotspot = "quill_hit", hotspotX = 650, hotspotY = 357 },
                -- On the armchair, and the third key dropped on the rug.
                { name = "book", image = "book", imageX = 110, imageY = 374 },
                { name = "glove", image = "glove", imageX = 216, imageY = 328 },
                { name = "key", image = "key", imageX = 330, imageY = 431 },
                -- Four more of the professor's keys: on the picture frame,
                -- among the books of the second shelf, in the desk drawer's
                -- lock and fallen by the armchair's foot. All seven lie in
                -- the study, as a chain never leaves its room.
                { name = "key", image = "key", imageX = 370, imageY = 78 },
                { name = "key", image = "key_tilt", imageX = 700, imageY = 200 },
                { name = "key", image = "key", imageX = 470, imageY = 390 },
                { name = "key", image = "key_tilt", imageX = 175, imageY = 415 },
                -- The jewel box in front of the bookcase, locked; its small
                -- key lies on the armchair's back. Open, the box shows the
                -- locket, drawn above it.
                { name = "boxkey", type = "inventory", image = "boxkey", imageX = 80, imageY = 262 },
                { name = "box", image = "box", imageX = 610, imageY = 424 },
                { type = "scenery", name = "box_open", image = "box_open", imageX = 610, imageY = 416 },
                { name = "locket", image = "locket", imageX = 610, imageY = 424 } } },
            { folder = "rooms/storeroom01/", objects = {
                { type = "scenery", name = "bg_storeroom", image = "bg", imageX = 400, imageY = 300 },
                -- The hanging bulb's light, behind everything in the room.
                { name = "bulb", image = "bulb", imageX = 400, imageY = 100 },
                -- The doorway back to the study and the switch beside it.
                { name = "studydoor", image = "studydoor", imageX = 96, imageY = 261 },
                { name = "switch", image = "switch", imageX = 186, imageY = 250 },
                -- On the shelves, top to bottom: the bottle and the bell, the
                -- battery and the parcel.
                { name = "bottle", image = "bottle", imageX = 270, imageY = 116 },
                { name = "bell", image = "bell", imageX = 458, imageY = 124 },
                { name = "hintitem", image = "battery", imageX = 350, imageY = 234 },
                { name = "parcel", image = "parcel", imageX = 520, imageY = 237 },
                -- The scissors on their nail, the hammer on the crates, the
                -- umbrella leaning on them and a boot on the floor.
                { name = "scissors", image = "scissors", imageX = 636, imageY = 206 },
                { name = "hammer", image = "hammer", imageX = 560, imageY = 281 },
                { name = "umbrella", image = "umbrella", imageX = 452, imageY = 360 },
                { name = "boot", image = "boot", imageX = 300, imageY = 415 } } } },
        -- The small key opens the box: the box gives way to the open box and
        -- the locket becomes an object to find.
        puzzles = {
            { name = "box", initialstate = "puzzle", require = { { name = "boxkey", num = 1 } },
              activate = { "box_open", "locket" },
              mouse_ready = "rooms/study01/cursor_key_ready", mouse_unready = "rooms/study01/cursor_key_unready",
              prompt_unready = "prompt_box_unready", prompt_use = "prompt_box_use",
              prompt_solved = "prompt_box_solved", sfx = "audio/sound/boxunlock.ogg" },
            { name = "box_open", initialstate = "item_scenery" },
            { name = "locket", initialstate = "item" } } } },
    -- The professor's letter, torn in six: the pieces are put together on
    -- its place at the middle of the table, and the whole letter is shown.
    { name = "tpg_letter01", table = { title = "level_tpg_letter01", ambient = "stop",
        transitionOut = { type = 4 }, instruction = "tpg_letter01_instr", tutorialid = -1,
        folder = "minigames/tornpicture/letter01/",
        objects = {
            { type = "scenery", image = "frame", imageX = 400, imageY = 260 },
            { type = "item", whole = "piece1", wholeX = 245, wholeY = 166 },
            { type = "item", whole = "piece2", wholeX = 398.5, wholeY = 166.5 },
            { type = "item", whole = "piece3", wholeX = 554.5, wholeY = 166.5 },
            { type = "item", whole = "piece4", wholeX = 244.5, wholeY = 339.5 },
            { type = "item", whole = "piece5", wholeX = 398.5, wholeY = 340 },
            { type = "item", whole = "piece6", wholeX = 554, wholeY = 340.5 } },
        triggers = {
            { bg = "minigames/tornpicture/letter01/popup", subtitle = "tpg_letter01_caption",
              speech = "tpg_letter01_speech", x = 400, y = 250,
              xbutton = { "ui/hiddenobject/popup/close_up", "ui/hiddenobject/popup/close_down",
                          "ui/hiddenobject/popup/close_over", "ui/hiddenobject/popup/close_disabled" },
              xbuttonX = 578, xbuttonY = 368 } } } },
    -- The heroine's press camera, in five parts on the bench: the lens goes
    -- on only once its bellows are on.
    { name = "mag_camera01", table = { instruction = "mag_camera01_instr", tutorialid = -1,
        bgimage = "minigames/equipment/camera01/bg",
        parts = {
            { unready = "minigames/equipment/camera01/body", unreadyX = 130, unreadyY = 150,
              ready = "minigames/equipment/camera01/body", readyX = 430, readyY = 260,
              drag = "minigames/equipment/camera01/body_drag" },
            { unready = "minigames/equipment/camera01/filmback", unreadyX = 100, unreadyY = 360,
              ready = "minigames/equipment/camera01/filmback", readyX = 327, readyY = 260,
              drag = "minigames/equipment/camera01/filmback_drag" },
            { unready = "minigames/equipment/camera01/flash", unreadyX = 250, unreadyY = 410,
              ready = "minigames/equipment/camera01/flash", readyX = 430, readyY = 140,
              drag = "minigames/equipment/camera01/flash_drag" },
            { unready = "minigames/equipment/camera01/bellows", unreadyX = 560, unreadyY = 400,
              ready = "minigames/equipment/camera01/bellows", readyX = 560, readyY = 260,
              drag = "minigames/equipment/camera01/bellows_drag" },
            { unready = "minigames/equipment/camera01/lens", unreadyX = 720, unreadyY = 200,
              ready = "minigames/equipment/camera01/lens", readyX = 630, readyY = 260,
              drag = "minigames/equipment/camera01/lens_drag", require = 1, tol = 24 } } } },
    -- The night porter of the professor's building: four things to say, and
    -- only the professor's own letter moves him.
    { name = "plg_porter01", table = { instruction = "plg_porter01_instr", tutorialid = -1,
        bgimage = "minigames/line/porter01/bg", character = "minigames/line/porter01/porter",
        charX = 700, charY = 330, puzzleimage = "minigames/line/porter01/board", imageX = 320, imageY = 260,
        win_speech = "plg_porter01_win", lose_speech = "plg_porter01_lose",
        pairs = {
            { startX = 320, startY = 120, endX = 540, endY = 200, path = "minigames/line/porter01/path1" },
            { startX = 320, startY = 205, endX = 540, endY = 240, path = "minigames/line/porter01/path2" },
            { startX = 320, startY = 290, endX = 540, endY = 280, path = "minigames/line/porter01/path3" },
            { startX = 320, startY = 375, endX = 540, endY = 320, path = "minigames/line/porter01/path4" } },
        words = { "plg_porter01_paper", "plg_porter01_letter", "plg_porter01_money", "plg_porter01_police" },
        answer = "plg_porter01_letter" } },
    -- Tomorrow's front page, its headline short of every letter E; the
    -- blocks wait in the type case.
    { name = "hlg_headline01", table = { title = "level_hlg_headline01", bgimage = "minigames/headline/bg",
                                         headline = "hlg_headline01_headline", clue = "hlg_headline01_clue",
                                         instruction = "hlg_headline01_instr", tutorialid = -1 } },
    -- The watchman's notes: five places and five people hidden in a board
    -- of ten by ten, laid out the same way every time by its seed.
    { name = "wsg_docks01", table = { title = "level_wsg_docks01", leftimage = "minigames/wordsearch/left",
        randseed = "wsg_docks01_seed", numCol = 10, numRow = 10, dir_x = { -1, 1 },
        instruction = "wsg_docks01_instr", tutorialid = -1,
        categories = {
            { name = "wsg_cat_places", words = { "wsg_w_docks", "wsg_w_pier", "wsg_w_harbour", "wsg_w_alley",
                                                 "wsg_w_station" } },
            { name = "wsg_cat_people", words = { "wsg_w_mayor", "wsg_w_chief", "wsg_w_boxer", "wsg_w_editor",
                                                 "wsg_w_director" } } } } },
    -- The heroine types up the letter for the paper: three blanks, the
    -- notebook holds their words.
    { name = "swg_letter01", table = { paragraph = "swg_letter01_text",
        answers = { "swg_letter01_a1", "swg_letter01_a2", "swg_letter01_a3" },
        comment = "swg_letter01_comment", instruction = "swg_letter01_instr", tutorialid = -1 } },
    -- In the newspaper's darkroom the heroine prints the photograph of the
    -- harbour: the enlarger's two faint copies are brought together on the
    -- easel and the print is exposed; its story shows when it is done.
    { name = "pd3_darkroom01", table = { title = "level_pd3_darkroom01", bgimage = "minigames/photo/expose/bg",
        picture1 = "minigames/photo/expose/photo_a", picture2 = "minigames/photo/expose/photo_a",
        instruction = "pd3_darkroom01_instr", tutorialid = -1,
        triggers = {
            { bg = "minigames/photo/expose/popup_print", subtitle = "pd3_darkroom01_caption",
              speech = "pd3_darkroom01_speech", x = 364, y = 240,
              xbutton = { "ui/hiddenobject/popup/close_up", "ui/hiddenobject/popup/close_down",
                          "ui/hiddenobject/popup/close_over", "ui/hiddenobject/popup/close_disabled" },
              xbuttonX = 542, xbuttonY = 358 } } } },
    -- The developer must stand at pH 7: it is at 4, and four bottles change
    -- it by -3, -1, +2 and +5; all four poured, in any order, bring it there.
    -- The -1 bottle's label is already on.
    { name = "pd1_darkroom01", table = { title = "level_pd1_darkroom01", bgimage = "minigames/photo/pour/bg",
        initialvalue = 4, bottles = { -3, -1, 2, 5 }, labeled = { 1 },
        instruction = "pd1_darkroom01_instr", tutorialid = -1 } },
    -- The print is agitated in its bottle along one path round the sink,
    -- once, within a minute.
    { name = "pd2_darkroom01", table = { title = "level_pd2_darkroom01", bgimage = "minigames/photo/shake/bg",
        minshake = 1, shaketime = 60000, instruction = "pd2_darkroom01_instr", tutorialid = -1,
        patterns = { { map = "minigames/photo/shakepatterns/p1_map", ui = "minigames/photo/shakepatterns/p1_ui",
                       over = "minigames/photo/shakepatterns/p1_over" } } } },
    -- The town's map: the police station is open until the station is done;
    -- then every destination is closed and the newspaper office, kept for
    -- that moment, opens for the tally with the heroine's second thought.
    { name = "map_city01", table = { title = "level_map_city01", instruction = "map_instruction",
        { state = 1, destlevels = { "rss_station01" }, requires = { "rss_station01" },
          icon = { up = "ui/map/icon_station_up", down = "ui/map/icon_station_down",
                   over = "ui/map/icon_station_over", disabled = "ui/map/icon_station_disabled",
                   x = 560, y = 210, labelX = 560, labelY = 290, name = "map_station" } },
        { state = 2, destlevels = { "sco_01" },
          icon = { up = "ui/map/icon_newsroom_up", down = "ui/map/icon_newsroom_down",
                   over = "ui/map/icon_newsroom_over", disabled = "ui/map/icon_newsroom_disabled",
                   x = 300, y = 110, labelX = 300, labelY = 190, name = "map_newsroom" } } } },
    -- The station: one door, the inspector's; his dialogue comes back here,
    -- and the hub goes back to the map.
    { name = "rss_station01", parent = "map_city01", next = "map_city01", table = {
        title = "level_rss_station01", image = "ui/roomhub/bg_station", instruction = "hub_instruction",
        rooms = { { destlevels = { "dia_inspector01" }, requires = { "dia_inspector01" },
                    btn_up = "ui/roomhub/door_up", btn_down = "ui/roomhub/door_down",
                    btn_over = "ui/roomhub/door_over", btn_disabled = "ui/roomhub/door_disabled",
                    x = 400, y = 246 } } } },
    -- The inspector in the station's hall: he comes in from the left and
    -- speaks first (each line is voiced), the heroine fades in on the right,
    -- they talk, and he leaves the way he came. The hall is the room behind
    -- the dialogue, under the study's night veil, with a signal lamp blinking
    -- on the wall. Meeting him is remembered as "met_inspector".
    { name = "dia_inspector01", parent = "rss_station01", next = "rss_station01",
      table = { title = "level_dia_inspector01", transitionOut = { type = 1 }, meet = "met_inspector",
        instruction = "dialogue_instruction",
        assets = { { folder = "ui/roomhub/", objects = {
            { type = "scenery", name = "hall", image = "bg_station", imageX = 400, imageY = 300 } } } },
        lighting = "rooms/study01/lighting",
        anims = { { path = "dialog/signallamp", layer = 2, x = 706, y = 92, delaymin = 0, delaymax = 0 } },
        sequence = {
            { { img = "dialog/inspector", x = 190, y = 290, sx = -150, action = "slidein", delay = 0, duration = 450 },
              { type = "text", img = "dia_inspector01_01", x = 360, y = 96 },
              { type = "voice", img = "audio/voice/sample/dia_inspector01_01.ogg" } },
            { { img = "dialog/inspector", x = 190, y = 290 },
              { img = "dialog/tavelin", x = 620, y = 290, action = "fadein", delay = 0, duration = 500 },
              { type = "voice", img = "audio/voice/sample/dia_inspector01_02.ogg" },
              { type = "text", img = "dia_inspector01_02", x = 480, y = 96 } },
            { { img = "dialog/inspector", x = 190, y = 290 },
              { img = "dialog/tavelin", x = 620, y = 290, flip = 1 },
              { type = "voice", img = "audio/voice/sample/dia_inspector01_03.ogg" },
              { type = "text", img = "dia_inspector01_03", x = 360, y = 96 } },
            { { img = "dialog/inspector", x = -150, y = 290, sx = 190, action = "slideout", delay = 1500, duration = 600 },
              { img = "dialog/tavelin", x = 620, y = 290, flip = 1 },
              { type = "voice", img = "audio/voice/sample/dia_inspector01_04.ogg" },
              { type = "text", img = "dia_inspector01_04", x = 480, y = 96 } } } } },
    -- The chapter's tally: the newspaper spins in and shows the chapter's two
    -- stories, then the score counts up under them.
    { name = "sco_01", table = { title = "level_sco_01", chapter = 1, scoreMax = 200000, scoreMin = 40000,
        papers = "ui/story/tallypage", thought = "thought_sco_01_00",
        lines = {
            { linebox = { label = "tally01_headline1", lineheight = 24, min_x = 200, min_y = 142, max_x = 600, max_y = 204 },
              writerbox = { label = "snc_by_tavelin", lineheight = 11, min_x = 210, min_y = 206, max_x = 400, max_y = 218 } },
            { linebox = { label = "tally01_headline2", lineheight = 18, min_x = 200, min_y = 258, max_x = 600, max_y = 318 },
              writerbox = { label = "snc_by_tavelin", lineheight = 11, min_x = 210, min_y = 320, max_x = 400, max_y = 332 } } } } },
    -- The morning paper: masthead, headline and the article's two columns on
    -- the page (its coordinates from the page's centre); it closes in on the
    -- headline, then on the photograph.
    { name = "scripts/newspaper01.lua", table = {
        bg = "ui/story/newspaper01",
        texts = {
            { w = 592, h = 70, font = "fonts/georgiabold.mvec", lineheight = 44, x = 0, y = -198,
              label = "news01_masthead" },
            { w = 592, h = 72, font = "fonts/georgiabold.mvec", lineheight = 28, x = 0, y = -112,
              label = "news01_headline" },
            { w = 164, h = 272, font = "fonts/serif.mvec", lineheight = 14, x = 40, y = 82,
              label = "news01_article1" },
            { w = 152, h = 272, font = "fonts/serif.mvec", lineheight = 14, x = 218, y = 82,
              label = "news01_article2" } },
        foci = { { scale = 1.25, x = 400, y = 188 }, { scale = 1.45, x = 221, y = 350 } } } },
    -- Dawn over the rooftops, then the credits.
    { name = "cut_outro01", table = { title = "level_cut_outro01", graphic = "ui/story/cut_outro01.jpg",
                                      credits = 1 } },
}

// Names the game gives itself towards the engine and the high-score client.
#pragma once

// The game mode of the story, the only one.
inline constexpr const char* kStoryGameMode = "tavelin-hallix_story";

// The achievements, in medal order (medal names 1 to 15).
inline constexpr int kAchievementCount = 15;
inline constexpr const char* kAchievementNames[kAchievementCount] = {
    "tavelin-hallix_chapter01", "tavelin-hallix_chapter02", "tavelin-hallix_chapter03",
    "tavelin-hallix_chapter04", "tavelin-hallix_chapter05", "tavelin-hallix_chapter06",
    "tavelin-hallix_chapter07", "tavelin-hallix_chapter08", "tavelin-hallix_chapter09",
    "tavelin-hallix_chapter10", "tavelin-hallix_chapter11", "tavelin-hallix_halfbells",
    "tavelin-hallix_allbells",  "tavelin-hallix_complete",  "tavelin-hallix_tavelinhallix",
};

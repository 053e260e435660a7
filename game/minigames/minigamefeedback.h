// The tutorial overlays of the mini-games: one Feedback class per game, so
// each game's overlay has a type of its own. The view of each game makes its
// overlay while it builds itself (the layers are below). Only the assembly
// game's overlay changes the base behaviour: its play time runs at twice the
// frame time while no popup is up, so its timed tutorial entries come due in
// half the time they name.
#pragma once

#include <memory>

#include "game/framework/feedback.h"

// Layers the views give their overlays.
namespace MiniGameFeedbackLayer
{
constexpr int kEquipment = 100;
constexpr int kHeadline = 100;
constexpr int kLine = 100;
constexpr int kPhotoExpose = 101;
constexpr int kPhotoPour = 100;
constexpr int kPhotoShake = 100;
// Above every other sprite of the torn-picture view.
constexpr int kTornPicture = 2147483647;
constexpr int kWordSearch = 4;
constexpr int kWrite = 2;
} // namespace MiniGameFeedbackLayer

#define QM_MINIGAME_FEEDBACK(Name)                                                                           \
    class Name : public Feedback                                                                             \
    {                                                                                                        \
    public:                                                                                                  \
        static const TClassId ClassId;                                                                       \
        static std::shared_ptr<Name> Create(int layer);                                                      \
        explicit Name(int layer) : Feedback(layer) {}                                                        \
        ~Name() override = default;                                                                          \
        const char* GetClassName() const override { return #Name; }                                          \
        bool IsKindOf(TClassId id) const override { return id == ClassId || Feedback::IsKindOf(id); }        \
        void Update() override;                                                                              \
        void CheckTriggers() override;                                                                       \
    };

QM_MINIGAME_FEEDBACK(EquipmentFeedback)
QM_MINIGAME_FEEDBACK(HeadlineFeedback)
QM_MINIGAME_FEEDBACK(LineFeedback)
QM_MINIGAME_FEEDBACK(PhotoExposeFeedback)
QM_MINIGAME_FEEDBACK(PhotoPourFeedback)
QM_MINIGAME_FEEDBACK(PhotoShakeFeedback)
QM_MINIGAME_FEEDBACK(TornPictureFeedback)
QM_MINIGAME_FEEDBACK(WordSearchFeedback)
QM_MINIGAME_FEEDBACK(WriteFeedback)

#undef QM_MINIGAME_FEEDBACK

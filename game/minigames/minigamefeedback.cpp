/*
 * Gives each mini-game's tutorial overlay its class identity, its factory and its per-frame
 * update, which goes straight to Feedback::Update. The classes differ here in CheckTriggers alone:
 * the assembly game's adds to the play time, and the others do nothing.
 */
#include "game/minigames/minigamefeedback.h"

#include "game/framework/widgetsupport.h"

// ClassId holds its own address, so each class gets a distinct id for IsKindOf with no central
// list of numbers to keep unique.
#define QM_DEFINE_FEEDBACK(Name)                                                                             \
    const TClassId Name::ClassId = &Name::ClassId;                                                           \
    std::shared_ptr<Name> Name::Create(int layer)                                                            \
    {                                                                                                        \
        return std::make_shared<Name>(layer);                                                                \
    }                                                                                                        \
    void Name::Update()                                                                                      \
    {                                                                                                        \
        Feedback::Update();                                                                                  \
    }

QM_DEFINE_FEEDBACK(EquipmentFeedback)
QM_DEFINE_FEEDBACK(HeadlineFeedback)
QM_DEFINE_FEEDBACK(LineFeedback)
QM_DEFINE_FEEDBACK(PhotoExposeFeedback)
QM_DEFINE_FEEDBACK(PhotoPourFeedback)
QM_DEFINE_FEEDBACK(PhotoShakeFeedback)
QM_DEFINE_FEEDBACK(TornPictureFeedback)
QM_DEFINE_FEEDBACK(WordSearchFeedback)
QM_DEFINE_FEEDBACK(WriteFeedback)
#undef QM_DEFINE_FEEDBACK

// The assembly game's tutorial is timed at twice the frame time: the frame
// time counts once more here, with no cap and also while a popup is up.
void EquipmentFeedback::CheckTriggers()
{
    // The cast drops any fraction of a millisecond; a frame of 16 ms adds 16 here.
    mPlayTime += static_cast<int>(GameFrameTime());
}

// The class macro declares this override for every overlay, so each needs a body even with nothing
// to add. None of these calls Feedback::CheckTriggers, so the base version does not run for them.
void HeadlineFeedback::CheckTriggers() {}
void LineFeedback::CheckTriggers() {}
void PhotoExposeFeedback::CheckTriggers() {}
void PhotoPourFeedback::CheckTriggers() {}
void PhotoShakeFeedback::CheckTriggers() {}
void TornPictureFeedback::CheckTriggers() {}
void WordSearchFeedback::CheckTriggers() {}
void WriteFeedback::CheckTriggers() {}

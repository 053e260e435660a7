#include "ui/tmessage.h"

namespace
{
const char kMessageTag = 0;
}

const TClassId TMessage::ClassId = &kMessageTag;

/*
 * Routes the program's message boxes into a list from construction until the destructor puts an
 * empty catcher in place.
 */
#include "BoxCatcher.h"

BoxCatcher::BoxCatcher()
{
    SetBoxCatcher([this](const BoxShown& box) {
        if (whenAsked)
            whenAsked(box);
        boxes.append(box);
    });
}

BoxCatcher::~BoxCatcher() { SetBoxCatcher({}); }

QStringList BoxCatcher::Texts() const
{
    QStringList texts;
    for (const Box& box : boxes)
        texts << box.text;
    return texts;
}

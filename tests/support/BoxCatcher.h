#pragma once

#include "app/MessageBoxes.h"

#include <QList>
#include <QStringList>
#include <functional>

// While it lives, every box the program asks for is recorded here and answered with OK at once,
// through the program's own seam for boxes: no box ever shows, and nothing polls for one.
class BoxCatcher
{
public:
    using Box = BoxShown;

    BoxCatcher();
    ~BoxCatcher();
    BoxCatcher(const BoxCatcher&) = delete;
    BoxCatcher& operator=(const BoxCatcher&) = delete;

    QList<Box> boxes;
    // Runs at the moment each box is asked for, before it is kept: what the program holds then.
    std::function<void(const Box&)> whenAsked;
    QStringList Texts() const;
    void Clear() { boxes.clear(); }
};

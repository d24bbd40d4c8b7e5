#pragma once

class QWidget;
class TrafficRecord;

// Sent lines are shown in the application palette's text colour: given to the record now, and
// again whenever the palette changes while window lives.
void FollowPaletteForSentLines(QWidget& window, TrafficRecord& record);

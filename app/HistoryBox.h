#pragma once

class QComboBox;
class SendHistory;

// The send box lists history's entries, newest first, from now on and after each change; the text
// the user has in the box stays as it is when the list changes.
void ListHistoryIn(QComboBox& box, const SendHistory& history);

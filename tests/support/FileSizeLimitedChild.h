#pragma once

#include <QByteArray>
#include <functional>
#include <sys/resource.h>

// Runs work in a child process whose files may grow to at most limit bytes, as on a full disk: a
// write past the limit takes what fits and then fails with EFBIG (the signal that would otherwise
// end the process is ignored). Returns what work returned, or a line starting "child:" that says
// why there is nothing: the limit could not be set, the child crashed or took longer than
// timeoutMs. Keeping the limit to a child leaves the test process's own output alone.
QByteArray RunWithFileSizeLimit(
    rlim_t limit, const std::function<QByteArray()>& work, int timeoutMs = 30000);

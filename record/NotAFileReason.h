#pragma once

#include <QString>
#include <sys/stat.h>

// Why what the status describes is no file a log can be written to, in words for the user, such as
// "it is a pipe, not a file"; empty for a regular file.
QString NotAFileReason(const struct stat& status);

// Draws the program's icon as a PNG of the size given, for the desktop's icon theme. Drawing into
// an image needs no display, nor an application object.
#include "app/ApplicationIdentity.h"

#include <QString>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 3 || std::atoi(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: %s FILE.png SIZE\n", argv[0]);
        return 2;
    }
    if (!RenderApplicationIcon(std::atoi(argv[2])).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}

#pragma once

#include <QIcon>
#include <QImage>

// The name the desktop knows the program by: its desktop entry and AppStream component.
inline constexpr char ApplicationDesktopId[] = "org.plimtor.Tester";

// The program's icon, drawn from its SVG at the size asked, with a transparent background.
QImage RenderApplicationIcon(int size);
// The icon at the sizes a desktop asks for.
QIcon ApplicationIcon();

// Names the program to the desktop (its desktop entry, so that a launcher and the running window
// are one), and gives every window of it the icon.
void IdentifyApplication();

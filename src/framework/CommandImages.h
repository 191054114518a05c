// The pictures of the commands, the banner and the program icon, drawn in code so that the
// program needs no image files or image plug-ins.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace vistrelon {

enum class Glyph {
  Page,        // 0: default page
  Key,         // 1: login, logout
  Gear,        // 2: preferences
  Exit,        // 3: exit
  Refresh,     // 4: refresh
  Printer,     // 5: print
  Insert,      // 6
  Modify,      // 7
  Delete,      // 8
  Copy,        // 9
  Undo,        // 10
  Clear,       // 11
  Wrench,      // 12: options
  EditUrl,     // camera record editor
  CameraGrid,  // camera viewer
  FilmStrip,   // captured footage
  First,
  Prior,
  Next,
  Last,
  Reconnect,
  Camera,  // the program's own picture
};

QIcon CommandIcon(Glyph glyph);
// The standard command images by their index 0..12 (the order of the enumeration); a null
// icon for any other index.
QIcon CommandImage(int index);

// The program icon (a camera) at any size, and the banner picture beside a window's banner text.
QIcon ProgramIcon();
QPixmap ProgramPixmap(int size);

}  // namespace vistrelon

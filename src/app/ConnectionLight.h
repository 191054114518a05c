// The connection light of a camera, shown by the tile and by the record editor's preview:
// yellow while not connected, lime while connected, red while connected and capturing.
#pragma once

#include <QColor>

namespace vistrelon {

inline const QColor kLightYellow{255, 255, 0};
inline const QColor kLightLime{0, 255, 0};
inline const QColor kLightRed{255, 0, 0};
// A tile that shows no camera: no state to tell.
inline const QColor kLightGrey{200, 200, 200};

// The colour after the status code (CS_DISCONNECTED .. CS_CAPTURESTOPPED) arrived, with the
// frame's state at that moment; an unknown code gives yellow.
QColor ConnectionLightColor(int status, bool connected, bool capturing);

}  // namespace vistrelon

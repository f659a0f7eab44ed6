// The program's icon, MAINICON (vcl's own; not a public header).
#pragma once

#include <QIcon>

namespace vcl {

// The icon of the images under ":/MAINICON", read the first time it is drawn.
QIcon mainIcon();

}  // namespace vcl

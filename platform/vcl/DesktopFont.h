// The forms' face: the Windows font that the layouts name, and the installed face standing in
// for it (vcl's own; not a public header).
#pragma once

#include <QFont>

namespace vcl {

// Makes the forms' face resolve to the first installed proportional Japanese Gothic face, or,
// with none of them installed, has it substituted. Once, before the first form.
void installFontStandIn();

// The forms' face at the forms' size.
QFont formFace();

}  // namespace vcl

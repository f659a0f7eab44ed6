// The question of a server that asks for the user's password (platform/winspool/Password.h), as
// a small dialog modal to the program's window.
#pragma once

#include "platform/winspool/Password.h"

#include <optional>

class QWidget;

namespace vcl {

// Asks the user, modal to `owner`'s window (none: to the application); nullopt when the user
// cancelled. The texts are Japanese or English as the layer's other texts.
std::optional<winspool::PasswordAnswer> askPassword(QWidget* owner,
                                                    const winspool::PasswordQuestion& question);

}  // namespace vcl

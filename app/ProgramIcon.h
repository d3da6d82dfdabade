#pragma once

#include <QIcon>

namespace telk {

/// The program's picture, a board with its relays and contact pins, in every size the
/// desktop installs (the same files as under share/icons).
QIcon ProgramIcon();

}  // namespace telk

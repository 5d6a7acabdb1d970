#pragma once

#include <string>

namespace varnoth {

// A path a file dialog or the folder picker gave back, as commands use it:
// the path as chosen when something of that name exists (a folder
// "sheets " is not the folder "sheets"), else the answer without blanks at
// either end (a typed answer). A blank answer gives "".
std::string ChosenPath(const std::string &answer);

}  // namespace varnoth

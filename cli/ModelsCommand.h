#pragma once

#include <iosfwd>
#include <string>

#include "station/Ports.h"

namespace telk {

/// `models`: each model name with its model code, a line each or as a JSON array.
int ModelsCommand(std::ostream& out, bool json, Clock& clock);

/// `model`: the catalogue record that `name` selects, as JSON.
int ModelCommand(std::ostream& out, const std::string& name, Clock& clock);

/// `image`: the 132-byte image of the JSON record file at `path`, in hexadecimal.
int ImageCommand(std::ostream& out, const std::string& path, bool json);

}  // namespace telk

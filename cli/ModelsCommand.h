#pragma once

#include <iosfwd>
#include <string>

#include "station/Ports.h"

namespace telk {

/// `models`: each model name with its model code, a line each or as JSON,
/// {"status": 0, "models": [{"name", "Model"}, ...]}.
int ModelsCommand(std::ostream& out, bool json, Clock& clock);

/// `model`: the catalogue record that `name` selects, as JSON: the bare record, a record file
/// as it is, or with --json {"status": 0, "record": ...}, which is a record file too.
int ModelCommand(std::ostream& out, const std::string& name, bool json, Clock& clock);

/// `image`: the 132-byte image of the JSON record file at `path`, in hexadecimal.
int ImageCommand(std::ostream& out, const std::string& path, bool json);

}  // namespace telk

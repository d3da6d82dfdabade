#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace telk::testing {

/// One row of the layer table in docs/architecture.md.
struct Layer {
    std::string folder;             ///< "journal", without the slash
    std::string library;            ///< its CMake target; empty for a folder that only consumes
    std::set<std::string> folders;  ///< the other folders it may use whole
    std::set<std::string> headers;  ///< single headers it may use, "driver/Driver.h"
};

/// The layer table by folder, as docs/architecture.md under `root` has it. A malformed row, or a
/// "may use" that names a folder without a row, is put in `problems`.
std::map<std::string, Layer> ReadLayerTable(const std::filesystem::path& root,
                                            std::vector<std::string>& problems);

/// One include or forward declaration that crosses from one folder into another.
struct Use {
    std::string file;  ///< relative to the root, "journal/PlantStore.cpp"
    int line = 0;
    std::string header;  ///< "simulator/BenchFile.h"; for a forward declaration the folder's
                         ///< header that defines the type
    std::string type;    ///< the type forward-declared; empty for an include
};

/// An include the layer table forbids today but another change removes; the test names each one
/// that is no longer needed, so that the list only ever shrinks.
struct KnownException {
    std::string file;
    std::string header;
};

/// What a check of the tree found: one sentence per fault, naming the file, the line and the
/// direction; the known exceptions that matched nothing.
struct LayerReport {
    std::vector<std::string> faults;
    std::vector<std::string> staleExceptions;
};

/// Every include of `"folder/…"` and every forward declaration in the table's folders, checked
/// against the table: a use of a folder or header the row does not allow is a fault, unless it
/// is one of `exceptions`. A folder of the source holding C++ files without a row is a fault.
LayerReport CheckLayers(const std::filesystem::path& root,
                        const std::map<std::string, Layer>& table,
                        const std::vector<KnownException>& exceptions);

/// Each library's CMakeLists.txt against what its folder includes: every library of a folder it
/// includes is linked, PUBLIC where one of its headers includes it and PRIVATE where none does,
/// and nothing of ours is linked that the table (or a known exception) does not allow.
LayerReport CheckLinks(const std::filesystem::path& root, const std::map<std::string, Layer>& table,
                       const std::vector<KnownException>& exceptions);

/// A cycle among the table's rows (each folder using the next), or empty when there is none.
std::vector<std::string> FindCycle(const std::map<std::string, Layer>& table);

}  // namespace telk::testing

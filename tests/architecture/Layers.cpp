/*
 * Checks the code's layering against the table in docs/architecture.md. ReadLayerTable turns each
 * table row into a Layer: the folder, its library and the folders and single headers it may use.
 * CheckLayers, CheckLinks and FindCycle all take that table. CheckLayers scans each table folder's
 * includes, and its forward declarations of types that another folder's header defines, and
 * reports the uses the table does not allow; a listed known exception that never matches is
 * reported as stale. CheckLinks compares each library folder's CMakeLists.txt links with what its
 * files include, and FindCycle looks for a loop among the library folders' allowed uses.
 */
#include "Layers.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace telk::testing {
namespace {

// Reads the file as raw bytes; a file that cannot be opened gives an empty string and so no lines.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Drops a carriage return left by CRLF line endings, so the patterns below match the same
        // on every platform.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Index 0 is skipped because it holds the row's opening pipe, and text after the last pipe is
// dropped: "| `a/` | b | c | d |" gives four cells, each keeping its surrounding spaces.
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '|') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return cells;
}

// Gives the text inside each pair of backticks, in order: "`journal/` and `io/X.h`" gives
// "journal/" and "io/X.h".
std::vector<std::string> Quoted(const std::string& text) {
    std::vector<std::string> names;
    static const std::regex kQuoted("`([^`]+)`");
    for (std::sregex_iterator it(text.begin(), text.end(), kQuoted), end; it != end; ++it)
        names.push_back((*it)[1]);
    return names;
}

bool IsCpp(const fs::path& path) {
    const auto extension = path.extension();
    return extension == ".cpp" || extension == ".h";
}

// generic_string uses '/' on every platform, so the result compares equal to the table's and the
// exceptions' paths.
std::string Relative(const fs::path& root, const fs::path& path) {
    return fs::relative(path, root).generic_string();
}

/// Every C++ file under the folder, in a stable order.
std::vector<fs::path> SourcesOf(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && IsCpp(entry.path())) files.push_back(entry.path());
    // Directory iteration has no fixed order; sorting keeps the order of the reported faults the
    // same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// Needs at least one character before ".h", so a file named just ".h" is not taken for a header.
bool IsHeader(const std::string& file) { return file.size() > 2 && file.ends_with(".h"); }

/// The folder of a root-relative path: "journal/PlantStore.cpp" is in "journal".
std::string FolderOf(const std::string& path) { return path.substr(0, path.find('/')); }

/// The uses of other table folders in one folder's files: includes, and forward declarations of
/// types that another folder's header defines.
std::vector<Use> UsesOf(const fs::path& root, const std::string& folder,
                        const std::map<std::string, Layer>& table,
                        const std::map<std::string, std::string>& definitions,
                        std::vector<std::string>& faults) {
    // Only quoted includes with a folder part are seen; angle-bracket includes and bare names such
    // as "X.h" never match.
    static const std::regex kInclude(R"(^\s*#\s*include\s*"([A-Za-z0-9_]+)/([^"]+)\")");
    // Anchored at column 0, so only unindented forward declarations count; an indented one inside
    // a namespace block is not seen.
    static const std::regex kForward(R"(^(class|struct)\s+([A-Za-z_]\w*)\s*;)");
    std::vector<Use> uses;
    for (const fs::path& path : SourcesOf(root / folder)) {
        const std::string file = Relative(root, path);
        const std::vector<std::string> lines = Lines(ReadText(path));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int line = static_cast<int>(i) + 1;
            std::smatch match;
            if (std::regex_search(lines[i], match, kInclude)) {
                const std::string target = match[1];
                // A folder may always include its own headers.
                if (target == folder) continue;
                // A first path part with no row is a fault only if root has such a directory;
                // otherwise it is taken as relative to the including file, as tests' support/ is.
                if (!table.count(target)) {
                    // "support/StubPorts.h" inside tests/ is relative to its own folder.
                    if (fs::is_directory(root / target))
                        faults.push_back(file + ":" + std::to_string(line) + ": includes " +
                                         target + "/, which has no row in docs/architecture.md");
                    continue;
                }
                // An include use carries an empty type, which is how the callers tell it from a
                // forward declaration.
                uses.push_back({file, line, target + "/" + std::string(match[2]), ""});
            } else if (std::regex_search(lines[i], match, kForward)) {
                const auto defined = definitions.find(match[2]);
                // A type with no single defining header, or one defined in this same folder, makes
                // no use.
                if (defined == definitions.end() || FolderOf(defined->second) == folder) continue;
                uses.push_back({file, line, defined->second, match[2]});
            }
        }
    }
    return uses;
}

/// Where each type of the table's folders is defined: a header's `class Name` or `struct Name`
/// at the start of a line that is not a forward declaration. A name defined twice is left out.
std::map<std::string, std::string> Definitions(const fs::path& root,
                                               const std::map<std::string, Layer>& table) {
    // The name must be followed by an optional final and then ':' or '{', so "class X;" never
    // matches here while "class X final : Base" does.
    static const std::regex kDefinition(
        R"(^(class|struct)\s+([A-Za-z_]\w*)\b\s*(final\b)?\s*[:{])");
    std::map<std::string, std::string> definitions;
    std::set<std::string> twice;
    for (const auto& [folder, layer] : table) {
        for (const fs::path& path : SourcesOf(root / folder)) {
            if (path.extension() != ".h") continue;
            for (const std::string& line : Lines(ReadText(path))) {
                std::smatch match;
                if (!std::regex_search(line, match, kDefinition)) continue;
                const auto [it, added] = definitions.emplace(match[2], Relative(root, path));
                // Seeing the same name again in the same header is not a clash; only a second
                // header defining it is.
                if (!added && it->second != Relative(root, path)) twice.insert(match[2]);
            }
        }
    }
    // Names are erased after the loop, so a third definition cannot put an ambiguous name back.
    for (const std::string& name : twice) definitions.erase(name);
    return definitions;
}

// A use is allowed when its whole folder is allowed or the row names that exact header.
bool Allowed(const Layer& layer, const std::string& header) {
    return layer.folders.count(FolderOf(header)) || layer.headers.count(header);
}

std::string Where(const Use& use) { return use.file + ":" + std::to_string(use.line); }

/// The calls `command(...)` of a CMakeLists.txt, comments taken out, as their words.
std::vector<std::vector<std::string>> Calls(const std::string& text, const std::string& command) {
    std::string plain;
    bool comment = false;
    for (const char c : text) {
        // Everything from '#' to the end of its line is dropped before the calls are searched.
        if (c == '#') comment = true;
        if (c == '\n') comment = false;
        if (!comment) plain += c;
    }
    std::vector<std::vector<std::string>> calls;
    for (std::size_t at = plain.find(command + "("); at != std::string::npos;
         at = plain.find(command + "(", at + 1)) {
        // Skips a match that is the tail of a longer identifier, so "my_telk_library(" is not
        // taken for "telk_library(".
        if (at > 0 &&
            (std::isalnum(static_cast<unsigned char>(plain[at - 1])) || plain[at - 1] == '_'))
            continue;
        const std::size_t open = at + command.size() + 1;
        // The words end at the first ')' after the opening parenthesis; with none, they run to the
        // end of the text.
        const std::size_t close = plain.find(')', open);
        std::istringstream words(plain.substr(open, close - open));
        std::vector<std::string> call;
        // Words are split on whitespace alone; the first word is the call's target or library
        // name.
        for (std::string word; words >> word;) call.push_back(word);
        calls.push_back(call);
    }
    return calls;
}

}  // namespace

std::map<std::string, Layer> ReadLayerTable(const fs::path& root,
                                            std::vector<std::string>& problems) {
    struct Row {
        std::string folder, library, mayUse;
    };
    std::vector<Row> rows;
    for (const std::string& line : Lines(ReadText(root / "docs" / "architecture.md"))) {
        // Only lines starting "| `" are rows; the header and separator lines of the table are
        // passed over.
        if (!line.starts_with("| `")) continue;
        const std::vector<std::string> cells = Cells(line);
        const std::vector<std::string> folder =
            cells.empty() ? std::vector<std::string>{} : Quoted(cells[0]);
        // A row needs exactly four cells and a first cell holding one quoted name that ends in
        // '/'.
        if (cells.size() != 4 || folder.size() != 1 || !folder[0].ends_with("/")) {
            problems.push_back(
                "docs/architecture.md: a row that is not | `folder/` | library | "
                "owns | may use |: " +
                line);
            continue;
        }
        const std::vector<std::string> library = Quoted(cells[1]);
        // The folder loses its trailing '/'; the library is the first quoted name of the second
        // cell, or empty for a consumer; the third cell is not read.
        rows.push_back({folder[0].substr(0, folder[0].size() - 1),
                        library.empty() ? std::string() : library[0], cells[3]});
    }

    std::map<std::string, Layer> table;
    // Every row gets its Layer before any may-use text is read, so "every library" sees all
    // folders whatever their row order.
    for (const Row& row : rows) table[row.folder] = {row.folder, row.library, {}, {}};
    for (const Row& row : rows) {
        Layer& layer = table[row.folder];
        // For "every library but `app/`", the words before " but " choose the folders and the
        // quoted names after it are taken out again.
        const std::size_t but = row.mayUse.find(" but ");
        const std::string given = row.mayUse.substr(0, but);
        if (given.find("every library") != std::string::npos ||
            given.find("every folder") != std::string::npos) {
            // "every library" takes only folders that have a library; "every folder" also takes
            // the consumers. The row's own folder is never added.
            const bool libraries = given.find("every library") != std::string::npos;
            for (const auto& [folder, other] : table)
                if (folder != row.folder && (!libraries || !other.library.empty()))
                    layer.folders.insert(folder);
            if (but != std::string::npos)
                for (const std::string& name : Quoted(row.mayUse.substr(but)))
                    layer.folders.erase(name.substr(0, name.find('/')));
            continue;
        }
        // A quoted name ending in '/' allows its whole folder; any other allows just that header.
        for (const std::string& name : Quoted(row.mayUse)) {
            const std::string folder = name.substr(0, name.find('/'));
            if (!table.count(folder)) {
                problems.push_back("docs/architecture.md: " + row.folder + "/ may use " + name +
                                   ", a folder without a row");
                continue;
            }
            if (name.ends_with("/"))
                layer.folders.insert(folder);
            else
                layer.headers.insert(name);
        }
    }
    return table;
}

LayerReport CheckLayers(const fs::path& root, const std::map<std::string, Layer>& table,
                        const std::vector<KnownException>& exceptions) {
    LayerReport report;
    // Only top-level directories are checked here; hidden ones, build* ones and those with a row
    // are skipped, and any other holding C++ files is a fault.
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name.starts_with(".") || name.starts_with("build") ||
            table.count(name))
            continue;
        if (!SourcesOf(entry.path()).empty())
            report.faults.push_back(name +
                                    "/ holds C++ files and has no row in "
                                    "docs/architecture.md");
    }

    const auto definitions = Definitions(root, table);
    // Marks each exception that excused at least one use, so the rest can be reported as stale.
    std::vector<bool> used(exceptions.size(), false);
    for (const auto& [folder, layer] : table) {
        for (const Use& use : UsesOf(root, folder, table, definitions, report.faults)) {
            if (Allowed(layer, use.header)) continue;
            const auto known = std::find_if(
                exceptions.begin(), exceptions.end(), [&use](const KnownException& exception) {
                    return exception.file == use.file && exception.header == use.header;
                });
            if (known != exceptions.end()) {
                // An exception matches on the exact pair of using file and header, not on the
                // folder.
                used[static_cast<std::size_t>(known - exceptions.begin())] = true;
                continue;
            }
            const std::string what = use.type.empty()
                                         ? "includes " + use.header
                                         : "forward-declares " + use.type + " of " + use.header;
            report.faults.push_back(Where(use) + ": " + what + ", but " + folder +
                                    "/ may not use " + FolderOf(use.header) +
                                    "/ (docs/architecture.md)");
        }
    }
    for (std::size_t i = 0; i < exceptions.size(); ++i)
        if (!used[i])
            report.staleExceptions.push_back(exceptions[i].file + " -> " + exceptions[i].header);
    return report;
}

LayerReport CheckLinks(const fs::path& root, const std::map<std::string, Layer>& table,
                       const std::vector<KnownException>& exceptions) {
    LayerReport report;
    // Lets a library named in CMake be mapped back to the folder that owns it.
    std::map<std::string, std::string> folderOfLibrary;
    for (const auto& [folder, layer] : table)
        if (!layer.library.empty()) folderOfLibrary[layer.library] = folder;
    const auto definitions = Definitions(root, table);

    for (const auto& [folder, layer] : table) {
        if (layer.library.empty()) continue;
        const std::string cmake = folder + "/CMakeLists.txt";
        const std::string text = ReadText(root / cmake);
        // The folders whose libraries this one links, by visibility; a program of the folder
        // (its main) links through the library, privately.
        std::set<std::string> linkedPublic, linkedPrivate;
        bool found = false;
        // Words after the name start private; PUBLIC or INTERFACE makes the following words
        // public, PRIVATE makes them private, and EXCLUDE stops collecting until the next of those
        // keywords. Links to the folder's own library are ignored.
        const auto take = [&](const std::vector<std::string>& words, std::size_t from,
                              bool startPublic) {
            bool isPublic = startPublic, listing = true;
            for (std::size_t i = from; i < words.size(); ++i) {
                const std::string& word = words[i];
                if (word == "PUBLIC" || word == "INTERFACE") {
                    isPublic = listing = true;
                } else if (word == "PRIVATE") {
                    isPublic = false;
                    listing = true;
                } else if (word == "EXCLUDE") {
                    listing = false;
                } else if (listing && folderOfLibrary.count(word) &&
                           folderOfLibrary.at(word) != folder) {
                    (isPublic ? linkedPublic : linkedPrivate).insert(folderOfLibrary.at(word));
                }
            }
        };
        for (const auto& call : Calls(text, "telk_library")) {
            if (call.empty() || call[0] != layer.library) continue;
            found = true;
            take(call, 1, false);
        }
        // Every target_link_libraries call in the file counts, whatever target it names, and its
        // links start private.
        for (const auto& call : Calls(text, "target_link_libraries"))
            if (!call.empty()) take(call, 1, false);
        // Without its telk_library call the folder's links cannot be judged, so nothing more is
        // checked for it.
        if (!found) {
            report.faults.push_back(cmake + ": no telk_library(" + layer.library + " ...)");
            continue;
        }

        std::set<std::string> included, includedByHeaders, neededByExceptions;
        std::vector<std::string> ignored;
        for (const Use& use : UsesOf(root, folder, table, definitions, ignored)) {
            // Forward declarations need no link, so only includes are compared with the links.
            if (!use.type.empty()) continue;
            const std::string target = FolderOf(use.header);
            // Including a folder that has no library needs no link.
            if (table.at(target).library.empty()) continue;
            included.insert(target);
            if (IsHeader(use.file)) includedByHeaders.insert(target);
            for (const KnownException& exception : exceptions)
                if (exception.file == use.file && exception.header == use.header)
                    neededByExceptions.insert(target);
            // A file's include needs the target linked at all; a header's include needs it linked
            // PUBLIC, since the header reaches the library's users.
            if (!linkedPublic.count(target) && !linkedPrivate.count(target)) {
                report.faults.push_back(Where(use) + ": includes " + use.header + ", but " + cmake +
                                        " does not link " + table.at(target).library);
            } else if (IsHeader(use.file) && !linkedPublic.count(target)) {
                report.faults.push_back(Where(use) + ": a header includes " + use.header + ", so " +
                                        cmake + " links " + table.at(target).library + " PUBLIC");
            }
        }
        // A PUBLIC link that only .cpp files use should be PRIVATE; a public link that nothing
        // includes is not reported here.
        for (const std::string& target : linkedPublic)
            if (included.count(target) && !includedByHeaders.count(target))
                report.faults.push_back(cmake + ": " + table.at(target).library +
                                        " is PUBLIC, but no header of " + folder + "/ includes " +
                                        target + "/: PRIVATE");
        std::set<std::string> linked = linkedPublic;
        linked.insert(linkedPrivate.begin(), linkedPrivate.end());
        for (const std::string& target : linked) {
            // A link is allowed by a whole-folder entry, by any allowed header in that folder, or
            // by an exception that needed it.
            const bool allowed = layer.folders.count(target) || neededByExceptions.count(target) ||
                                 std::any_of(layer.headers.begin(), layer.headers.end(),
                                             [&target](const std::string& header) {
                                                 return FolderOf(header) == target;
                                             });
            if (!allowed)
                report.faults.push_back(cmake + ": links " + table.at(target).library + ", but " +
                                        folder + "/ may not use " + target +
                                        "/ (docs/architecture.md)");
        }
    }
    return report;
}

std::vector<std::string> FindCycle(const std::map<std::string, Layer>& table) {
    // Folders missing from the map read as 0 through operator[], meaning not yet visited.
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    std::function<bool(const std::string&)> visit = [&](const std::string& folder) {
        state[folder] = 1;
        path.push_back(folder);
        // The neighbours are a set, so they are visited in sorted order and the same cycle is
        // found on each run.
        std::set<std::string> next = table.at(folder).folders;
        for (const std::string& header : table.at(folder).headers) next.insert(FolderOf(header));
        for (const std::string& other : next) {
            // Reaching a folder still on the path closes a loop; it is pushed again, so a -> b ->
            // a gives [a, b, a], preceded by any folders walked before the loop began.
            if (state[other] == 1) {
                path.push_back(other);
                return true;
            }
            if (state[other] == 0 && visit(other)) return true;
        }
        state[folder] = 2;
        // A folder that is finished leaves the path, so on success the path holds only the walk
        // that reached the loop.
        path.pop_back();
        return false;
    };
    for (const auto& [folder, layer] : table) {
        // The consumers use every folder, one another included; they are nobody's layer.
        if (layer.library.empty()) continue;
        if (state[folder] == 0 && visit(folder)) return path;
    }
    return {};
}

}  // namespace telk::testing

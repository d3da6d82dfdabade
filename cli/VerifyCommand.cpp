/*
 * Compares the record read from a board with an expected record and prints the result as text or
 * as JSON, returning kExitDone when they are equal and kExitFail otherwise. CompareRecords walks
 * kRecordFields in order and yields one FieldDifference for each differing text field or array
 * element. DifferencesJson and Place turn those into JSON items and text names. VerifyCommand
 * chooses the expected record: a record file when no model flag is given, or what program would
 * write for the named model, built through a BoardSession that loads nothing. PrintDryRun uses the
 * same comparison for --dry-run.
 */
#include "cli/VerifyCommand.h"

#include <CLI/Option.hpp>
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "catalogue/ModelCatalogue.h"
#include "cli/Cli.h"
#include "cli/CliJson.h"
#include "journal/Restore.h"
#include "json/RecordJson.h"
#include "nonvol/Cp1252.h"
#include "nonvol/RecordFields.h"
#include "nonvol/TextNumber.h"
#include "platform/Utf8Path.h"

namespace telk {
namespace {

using Json = nlohmann::ordered_json;

// The shape that --dry-run gave before its `differences`, kept one release for the scripts
// that read it: [{"field": "RelayMap[3]", "board", "written"}, ...].
Json ChangesJson(const std::vector<FieldDifference>& changes) {
    // Unlike DifferencesJson, each item names its place with Place, so an array element is one
    // string such as "RelayMap[3]", and the other record's value is keyed "written".
    Json list = Json::array();
    for (const FieldDifference& change : changes)
        list.push_back(
            {{"field", change.Place()}, {"board", change.board}, {"written", change.expected}});
    return list;
}

}  // namespace

std::string FieldDifference::Place() const {
    // RelayMap with element 3 gives "RelayMap[3]"; SerialNumber with no element gives
    // "SerialNumber".
    return element ? field + "[" + Decimal(*element) + "]" : field;
}

Json DifferencesJson(const std::vector<FieldDifference>& differences) {
    Json list = Json::array();
    for (const FieldDifference& difference : differences) {
        Json item = {{"field", difference.field}};
        // The key is present only for elements of array fields, so a single-valued field's item
        // has three keys and an element's item has four.
        if (difference.element) item["element"] = *difference.element;
        item["board"] = difference.board;
        item["expected"] = difference.expected;
        list.push_back(item);
    }
    return list;
}

// Text fields are compared as their stored bytes and converted from Windows-1252 to UTF-8 only for
// the output. Every other field is compared element by element through ElementValue. Both follow
// kRecordFields order, so the result keeps the record's order.
std::vector<FieldDifference> CompareRecords(const NonVolRecord& board, const NonVolRecord& other) {
    std::vector<FieldDifference> differences;
    for (const FieldInfo& field : kRecordFields) {
        const std::string name(field.name);
        if (field.value.type == ValueType::Text) {
            const std::string_view held = field.value.text(board);
            const std::string_view given = field.value.text(other);
            if (held != given)
                differences.push_back(
                    {name, std::nullopt, Cp1252ToUtf8(held), Cp1252ToUtf8(given)});
            continue;
        }
        for (int i = 0; i < field.value.count; ++i) {
            const std::int64_t held = ElementValue(board, field, i);
            const std::int64_t given = ElementValue(other, field, i);
            if (held == given) continue;
            // An index is kept only when the field has more than one element. A count-1 field
            // differs as a whole, while an array differing at index 3 yields element 3.
            differences.push_back(
                {name, field.value.count == 1 ? std::nullopt : std::optional<int>(i), held, given});
        }
    }
    return differences;
}

// expected is taken by value because the date exception overwrites its two dates with the board's
// own. This makes them compare equal without touching the caller's record.
int PrintVerify(const NonVolRecord& board, NonVolRecord expected, const VerifyTarget& target,
                bool json, std::ostream& out) {
    if (target.datesExcepted) {
        expected.MfgDate = board.MfgDate;
        expected.MaintDate = board.MaintDate;
    }
    const std::vector<FieldDifference> differences = CompareRecords(board, expected);
    const int status = differences.empty() ? kExitDone : kExitFail;
    if (json) {
        Json printed = Json::object();
        printed["status"] = status;
        // An equal result has no message key, while the differences list is always present and is
        // empty when the records are equal.
        if (!differences.empty())
            printed["message"] = "The board in slot " + Decimal(target.slot) + " differs from " +
                                 ShownUtf8(target.name);
        printed["result"] = differences.empty() ? "equal" : "different";
        printed["against"] = ShownUtf8(target.name);
        printed["notCompared"] =
            target.datesExcepted ? Json{"MfgDate", "MaintDate"} : Json::array();
        printed["differences"] = DifferencesJson(differences);
        printed["record"] = RecordToJson(board);
        out << FormatJson(printed) << '\n';
        return status;
    }
    if (target.datesExcepted)
        out << "Not compared: MfgDate and MaintDate (program writes the day's date).\n";
    const std::string slot = "The board in slot " + Decimal(target.slot);
    if (differences.empty()) {
        out << slot << " matches " << target.name << " in every field compared.\n";
        return status;
    }
    out << slot << " differs from " << target.name << ":\n";
    for (const FieldDifference& difference : differences)
        out << difference.Place() << ": the board holds " << difference.board.dump() << ", "
            << target.holder << ' ' << difference.expected.dump() << '\n';
    return status;
}

int PrintDryRun(const NonVolRecord& board, const NonVolRecord& record, bool json,
                std::ostream& out) {
    const std::vector<FieldDifference> changes = CompareRecords(board, record);
    // Uses the same statuses as verify. In JSON the changes appear twice: in the current
    // differences shape and, through ChangesJson, in the older one.
    const int status = changes.empty() ? kExitDone : kExitFail;
    if (json) {
        Json printed = Json::object();
        printed["status"] = status;
        if (!changes.empty())
            printed["message"] =
                Decimal(changes.size()) +
                (changes.size() == 1 ? " place would change" : " places would change");
        printed["differences"] = DifferencesJson(changes);
        printed["changes"] = ChangesJson(changes);
        out << FormatJson(printed) << '\n';
    } else {
        // DryRunText gives Windows-1252 text, converted here to UTF-8 like all other output.
        out << Cp1252ToUtf8(DryRunText(board, record));
    }
    return status;
}

int VerifyCommand(const GlobalOptions& global, const VerifyOptions& options, ProgramOptions program,
                  const ProgramFlags& flags, const CliPorts& ports, Clock& clock, std::ostream& out,
                  std::ostream& err) {
    const std::vector<const CLI::Option*> modelFlags{
        flags.serial, flags.revision, flags.relays, flags.twoSwitches,
        flags.inputs, flags.outputs,  flags.prisms};
    // Any one model flag, given even once, switches to comparing with what program would write.
    // With none given, the target is a record file.
    const bool forModel = std::any_of(modelFlags.begin(), modelFlags.end(),
                                      [](const CLI::Option* flag) { return flag->count() > 0; });
    VerifyTarget target;
    target.slot = global.slot;
    if (!forModel) {
        std::error_code error;
        // A target that names a catalogue model and is not an existing file is refused with a
        // hint. A file that shares a model's name is still loaded. The error_code overload keeps
        // exists from throwing on a path it cannot check.
        if (FindModel(options.target) &&
            !std::filesystem::exists(PathFromUtf8(options.target), error))
            InputError("'" + options.target +
                       "' is a model name: verify it with --serial and --revision, as program "
                       "would write it");
        const NonVolRecord expected = LoadRecordFile(options.target);
        // No answers are needed, because the expected record comes whole from the file.
        BoardSession session(global, CliAnswers{}, ports);
        session.Init(err);
        const OperationResult read = session.Read();
        session.WarnOdometers(read, err);
        target.name = options.target;
        target.holder = options.target + " has";
        return PrintVerify(read.readBack.value(), expected, target, options.json, out);
    }

    program.name = options.target;
    const int entry = FindModelEntry(program.name);
    // Both flags must be given explicitly, because the expected record carries what program would
    // write for them.
    if (flags.serial->count() == 0 || flags.revision->count() == 0)
        InputError("verify " + program.name +
                   " compares with what program would write, which needs --serial and "
                   "--revision");
    if (program.serialNext)
        InputError("verify compares with a serial number; --serial next is for program only");
    const ModelCatalogue catalogue = BuildCatalogue(clock);
    BoardSession session(global, ProgramAnswers(program, flags, catalogue.Entry(entry)), ports);
    session.Init(err);
    // Makes the same selection as program without loading the board; BoxRecord then gives the
    // record that selection would write.
    SelectWithoutLoading(session, catalogue, program.name);
    NonVolRecord expected = BoxRecord(session);
    const OperationResult read = session.Read();
    session.WarnOdometers(read, err);
    // program keeps the board's own check sum and sixteenth user byte.
    expected.CheckSum = read.readBack->CheckSum;
    expected.UserDataArea.back() = read.readBack->UserDataArea.back();
    target.name = "what program " + program.name + " would write";
    target.holder = "program " + program.name + " would write";
    // Makes PrintVerify copy the board's MfgDate and MaintDate into expected and list both as not
    // compared.
    target.datesExcepted = true;
    return PrintVerify(read.readBack.value(), expected, target, options.json, out);
}

}  // namespace telk

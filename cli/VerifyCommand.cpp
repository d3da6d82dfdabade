#include "cli/VerifyCommand.h"

#include <ostream>

#include "cli/Cli.h"
#include "journal/Restore.h"
#include "json/RecordJson.h"
#include "nonvol/Cp1252.h"
#include "nonvol/RecordFields.h"
#include "nonvol/TextNumber.h"

namespace telk {
namespace {

using Json = nlohmann::ordered_json;

Json DifferencesJson(const std::vector<FieldDifference>& differences, const char* otherKey) {
    Json list = Json::array();
    for (const FieldDifference& difference : differences)
        list.push_back({{"field", difference.place},
                        {"board", difference.board},
                        {otherKey, difference.other}});
    return list;
}

}  // namespace

std::vector<FieldDifference> CompareRecords(const NonVolRecord& board, const NonVolRecord& other) {
    std::vector<FieldDifference> differences;
    for (const FieldInfo& field : kRecordFields) {
        const std::string name(field.name);
        if (field.value.type == ValueType::Text) {
            const std::string_view held = field.value.text(board);
            const std::string_view given = field.value.text(other);
            if (held != given)
                differences.push_back({name, Cp1252ToUtf8(held), Cp1252ToUtf8(given)});
            continue;
        }
        for (int i = 0; i < field.value.count; ++i) {
            const std::int64_t held = ElementValue(board, field, i);
            const std::int64_t given = ElementValue(other, field, i);
            if (held == given) continue;
            differences.push_back(
                {field.value.count == 1 ? name : name + "[" + Decimal(i) + "]", held, given});
        }
    }
    return differences;
}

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
        printed["result"] = differences.empty() ? "equal" : "different";
        printed["against"] = target.name;
        printed["notCompared"] =
            target.datesExcepted ? Json{"MfgDate", "MaintDate"} : Json::array();
        printed["differences"] = DifferencesJson(differences, "expected");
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
        out << difference.place << ": the board holds " << difference.board.dump() << ", "
            << target.holder << ' ' << difference.other.dump() << '\n';
    return status;
}

int PrintDryRun(const NonVolRecord& board, const NonVolRecord& record, bool json,
                std::ostream& out) {
    const std::vector<FieldDifference> changes = CompareRecords(board, record);
    const int status = changes.empty() ? kExitDone : kExitFail;
    if (json) {
        Json printed = Json::object();
        printed["status"] = status;
        printed["changes"] = DifferencesJson(changes, "written");
        out << FormatJson(printed) << '\n';
    } else {
        out << Cp1252ToUtf8(DryRunText(board, record));
    }
    return status;
}

}  // namespace telk

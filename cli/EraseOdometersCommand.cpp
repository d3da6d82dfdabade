/*
 * Runs erase-odometers. A journaled BoardSession reads the board and warns about its odometers,
 * then EraseOdometersAlone resets them on the session's station, passing force through. A failed
 * erase ends the command before anything is printed. The relay count and the counts reported as
 * before the erase come from the read, not from the erase.
 */
#include "cli/EraseOdometersCommand.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <utility>

#include "operations/RelayOdometers.h"

namespace telk {
namespace {

using Json = nlohmann::ordered_json;

}  // namespace

int EraseOdometersCommand(const GlobalOptions& global, bool json, bool force, const CliPorts& ports,
                          std::ostream& out, std::ostream& err) {
    CliAnswers answers;
    answers.eraseOdometers = true;
    BoardSession session(global, std::move(answers), ports, Journaled::Yes, &err);
    session.Init(err);
    const OperationResult read = session.Read();
    session.WarnOdometers(read, err);
    const OperationResult erase = EraseOdometersAlone(session.station(), force);
    EndIfUntraced(erase);
    // When the board could not be read and force was not given, the command fails with
    // kExitDriver, showing the refusal and a hint about --force.
    if (erase.boardUnread)
        throw CommandFailure(kExitDriver,
                             TerminalText(erase.refusal) + "--force erases them all the same.\n");
    WarnJournal(erase, err);
    session.EndOnFailure(erase);
    // The relay count comes from the record read before the erase.
    const std::int16_t relays = read.readBack.value().MaxRelays;
    if (json) {
        Json printed = Json::object();
        printed["status"] = kExitDone;
        printed["MaxRelays"] = relays;
        // Counts the library failed to read are unknown, not the zeros its array was given.
        const bool counted = read.odometers && read.StatusOf(DriverFunction::GetOdometers) == 0;
        // A null value, rather than an array of zeros, marks counts that are unknown.
        printed["odometersBefore"] = counted ? Json(*read.odometers) : Json();
        PrintJson(out, printed);
    } else if (relays < 1) {
        // An erased or unprogrammed board: its record says nothing about its relays.
        out << "Relay odometers erased; the board's record gives no relay count (Max Relays "
            << relays << ")\n";
    } else {
        // Uses the singular for one relay: 1 gives "1 relay", 8 gives "8 relays".
        out << "Relay odometers erased: " << relays << (relays == 1 ? " relay\n" : " relays\n");
    }
    return kExitDone;
}

}  // namespace telk

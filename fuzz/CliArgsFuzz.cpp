// The command line on arbitrary arguments (the input split at NUL bytes), against a bench file
// in a folder of the fuzzer's own. It must end with one of its four exit statuses and leave the
// bench readable, and given --json it must print exactly one JSON object holding that status,
// whatever the bytes. Arguments that name files are pointed into that folder, an argument
// starting with '@' becomes a record file holding the rest of it, and a driver library is never
// loaded, so a run touches nothing else on the machine.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "FuzzCheck.h"
#include "cli/Cli.h"
#include "json/RecordJson.h"
#include "nonvol/NonVolImage.h"
#include "simulator/BenchFile.h"
#include "tests/support/StubPorts.h"

namespace {

using telk::fuzz::Check;
namespace fs = std::filesystem;

constexpr std::size_t kMaxArguments = 64;

struct Folder {
    fs::path root;
    fs::path bench;
    fs::path record;
    fs::path report;
    fs::path journal;
    fs::path given;  // a record file of the fuzzer's bytes
};

// A record with every field set, for `write` and `image`.
telk::NonVolRecord SampleRecord() {
    telk::NonVolRecord record;
    record.Model = 20340;
    record.MaxRelays = 3;
    record.Operate = 20000;
    record.SerialNumber = 12345;
    record.HwRev = 2;
    record.IdLength = 39;
    record.ID = "Sample board" + std::string(27, ' ');
    record.MfgDate = 13543;
    record.RelayMap.fill(255);
    return record;
}

// Slot 1 holds a board with odometers, slot 2 is empty, slot 3 ignores writes, slot 4 fails to
// read: the command line's main paths and its driver failures.
telk::Bench SampleBench() {
    telk::Bench bench = telk::DefaultBench();
    bench.slots[1]->image = telk::ToImage(SampleRecord());
    bench.slots[1]->odometers = {12, 0, 7};
    bench.slots[2].reset();
    bench.slots[3]->faults.ignoreWrites = true;
    bench.slots[4]->faults.read = static_cast<telk::Status>(0xBFFF0015u);
    bench.slots[5]->faults.alterOnWrite["SerialNumber"] = 99;
    return bench;
}

const Folder& TheFolder() {
    // Never destroyed, so the exit handler that removes the folder can still read its path.
    static const Folder& folder = *[] {
        std::string pattern = (fs::temp_directory_path() / "telk-fuzz-cli-XXXXXX").string();
        Check(mkdtemp(pattern.data()) != nullptr, "a temporary folder is made");
        auto* made = new Folder{pattern,
                                fs::path(pattern) / "bench.json",
                                fs::path(pattern) / "record.json",
                                fs::path(pattern) / "report.txt",
                                fs::path(pattern) / "journal.jsonl",
                                fs::path(pattern) / "given.json"};
        std::ofstream(made->record) << telk::FormatJson(telk::RecordToJson(SampleRecord())) << '\n';
        // The default bench file lives under the data folder; keep it inside ours as well.
        setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(TheFolder().root, ignored);
        });
        return made;
    }();
    return folder;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The arguments as the fuzzer gives them, with every file name pointed into the folder and no
// driver library; the bench is always ours.
std::vector<std::string> SafeArguments(std::string_view input, const Folder& folder) {
    std::vector<std::string> raw;
    while (raw.size() < kMaxArguments) {
        const std::size_t end = input.find('\0');
        raw.emplace_back(input.substr(0, end));
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }

    std::vector<std::string> args;
    bool benchGiven = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::string& arg = raw[i];
        if (StartsWith(arg, "--driver-library")) continue;
        if (arg == "--bench" || arg == "--report" || arg == "--journal") {
            args.push_back(arg);
            if (i + 1 < raw.size()) {
                args.push_back((arg == "--bench"    ? folder.bench
                                : arg == "--report" ? folder.report
                                                    : folder.journal)
                                   .string());
                ++i;
            }
            benchGiven = benchGiven || arg == "--bench";
        } else if (StartsWith(arg, "--journal=")) {
            args.push_back("--journal=" + folder.journal.string());
        } else if (StartsWith(arg, "--bench=")) {
            args.push_back("--bench=" + folder.bench.string());
            benchGiven = true;
        } else if (StartsWith(arg, "--report=")) {
            args.push_back("--report=" + folder.report.string());
        } else if (StartsWith(arg, "@")) {
            std::ofstream(folder.given, std::ios::binary) << arg.substr(1);
            args.push_back(folder.given.string());
        } else if (arg.find_first_of("/\\") != std::string::npos) {
            // A path given to `write` or `image`; they only read it.
            args.push_back(folder.record.string());
        } else {
            args.push_back(arg);
        }
    }
    if (!benchGiven) args.insert(args.begin(), {"--bench", folder.bench.string()});
    return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Folder& folder = TheFolder();
    telk::SaveBench(folder.bench, SampleBench());
    // Each input starts on an empty journal, which the writes' entries would otherwise grow.
    std::error_code ignored;
    fs::remove(folder.journal, ignored);
    fs::remove(folder.root / "telk-nonvol" / "journal.jsonl", ignored);

    const std::vector<std::string> args =
        SafeArguments(std::string_view(reinterpret_cast<const char*>(data), size), folder);
    telk::testing::NoWaiter waiter;
    telk::testing::FixedDay clock;
    std::ostringstream out;
    std::ostringstream err;
    const int status = telk::RunCli(args, out, err, telk::CliPorts{&clock, &waiter});
    Check(status >= 0 && status <= 3, "the exit status is 0 to 3", std::to_string(status));

    // --json asks for one document, unless the line asks for help or the version (which win
    // wherever they stand), or "--" before it makes it a plain argument.
    bool json = false;
    bool elsewhere = false;
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h" || arg == "--version" || arg == "help") elsewhere = true;
        if (arg == "--" && !json) elsewhere = true;
        json = json || arg == "--json";
    }
    json = json && !elsewhere;
    if (json) {
        nlohmann::json document;
        try {
            document = nlohmann::json::parse(out.str());
        } catch (const nlohmann::json::exception& error) {
            Check(false, "--json prints one JSON document", error.what() + ("\n" + out.str()));
        }
        Check(
            document.is_object() && document.contains("status") && document.at("status") == status,
            "the document holds the exit status", document.dump());
        Check(status == 0 || document.contains("message"), "a failure has its message",
              document.dump());
    }

    try {
        telk::LoadBench(folder.bench);
    } catch (const telk::BenchFileError& error) {
        Check(false, "the bench stays readable", error.what());
    }
    return 0;
}

// Writes the seed corpora of the fuzz targets from real material: the catalogue's records and
// images, an erased board, bench files, and the command lines a technician types. The tests'
// own bench files join the bench seeds when scripts/fuzz runs.
// Usage: fuzz_write_seeds CORPUS_FOLDER

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/ModelCatalogue.h"
#include "json/RecordJson.h"
#include "nonvol/NonVolImage.h"
#include "operations/BoxText.h"
#include "simulator/BenchFile.h"
#include "station/Form.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Creates the folder on every call, so callers need no setup. It overwrites a seed of the same
// name, and the string_view writes NUL bytes as they are.
void WriteSeed(const fs::path& folder, const std::string& name, std::string_view bytes) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

// Gives the string an explicit length, so NUL bytes inside the image are kept rather than ending
// the string.
std::string Bytes(const telk::NonVolImage& image) {
    return {reinterpret_cast<const char*>(image.data()), image.size()};
}

// Each fourth entry: every family of boards, a few dozen files.
constexpr int kEntryStep = 4;

// Seeds for the number and date readings: halves for rounding, values at and just past the byte,
// 16-bit and 32-bit limits, signs and blanks, non-decimal forms, and date texts that are well
// formed, out of range or cluttered.
void TextNumberSeeds(const fs::path& folder, const telk::ModelCatalogue& catalogue) {
    const std::vector<std::string> texts = {"12",           " -3 ",
                                            "+4.",          ".5",
                                            "12.5",         "13.5",
                                            "-0.5",         "2.5000000000000000001",
                                            "255",          "256",
                                            "-32768",       "32767",
                                            "2147483648",   "99999999999999999999",
                                            "abc",          "",
                                            "\t7\t",        "1e5",
                                            "0x10",         "07-09-2024",
                                            "15-31-1997",   "00-00-1998",
                                            "12-31-2061",   " 5- 3-2010",
                                            "05-03-xx2010", "ab-cd-1998",
                                            "12 relays"};
    // Files are named by position in the list, so reordering the texts renames the seeds.
    int n = 0;
    for (const std::string& text : texts) WriteSeed(folder, "text-" + std::to_string(n++), text);
    // The box texts of a real record, dates included.
    const telk::NonVolRecord& record = catalogue.Entry(6);
    // Takes box 0 of each field and names the file after that box's control. Model, serial, dates
    // and ID give the fuzzer real box texts to mutate.
    for (telk::Field field : {telk::Field::Model, telk::Field::SerialNumber, telk::Field::MfgDate,
                              telk::Field::MaxVolts, telk::Field::ID})
        WriteSeed(folder, "box-" + std::string(telk::BoxControlName(field)),
                  telk::BoxText(record, telk::Box{field, 0}));
}

// Each seed is exactly the image size, so the image target finds no status byte after it and the
// read succeeds.
void ImageSeeds(const fs::path& folder, const telk::ModelCatalogue& catalogue) {
    // Takes entries 0, 4, 8 and so on, up to below Size().
    for (int entry = 0; entry < telk::ModelCatalogue::Size(); entry += kEntryStep)
        WriteSeed(folder, "entry-" + std::to_string(entry),
                  Bytes(telk::ToImage(catalogue.Entry(entry))));
    WriteSeed(folder, "erased", Bytes(telk::ErasedImage()));
    WriteSeed(folder, "zeros", Bytes(telk::NonVolImage{}));
    const std::string board = Bytes(telk::ToImage(catalogue.Entry(6)));
    // A read that fails with a status, and a board with its relay odometers.
    WriteSeed(folder, "read-fails", board + "\x15"s);
    // The "s" literals keep the NUL bytes. A zero status byte lets the read succeed, and the image
    // target reads the twelve bytes after it as three 4-byte odometer counts.
    WriteSeed(folder, "odometers", board + "\0"s + "\x0C\0\0\0\0\0\0\0\x07\0\0\0"s);
}

// Bench files as written by BenchJson, plus one hand-written file. The changes below assume
// DefaultBench puts boards in slots 0 and 2.
void BenchSeeds(const fs::path& folder, const telk::ModelCatalogue& catalogue) {
    fs::create_directories(folder);
    WriteSeed(folder, "default.json", telk::BenchJson(telk::DefaultBench()));
    telk::Bench bench = telk::DefaultBench();
    bench.slots[0]->image = telk::ToImage(catalogue.Entry(6));
    bench.slots[0]->odometers = {12, 0, 7};
    // Empties slot 1, so one bench seed has a gap between boards.
    bench.slots[1].reset();
    bench.slots[2]->faults = {-1, 5, 7, 9, true, {{"SerialNumber", 99}, {"MfgDate", -1}}};
    bench.address = "18";
    WriteSeed(folder, "faults.json", telk::BenchJson(bench));
    WriteSeed(folder, "minimal.json", R"({"slots": [{"slot": 5, "board": {}}]})");
}

// Uses twice the image step, so every eighth entry becomes a formatted record.
void RecordJsonSeeds(const fs::path& folder, const telk::ModelCatalogue& catalogue) {
    for (int entry = 0; entry < telk::ModelCatalogue::Size(); entry += 2 * kEntryStep)
        WriteSeed(folder, "entry-" + std::to_string(entry) + ".json",
                  telk::FormatJson(telk::RecordToJson(catalogue.Entry(entry))));
    // Gives the erased board's record, as read through FromImage rather than built by hand.
    const telk::NonVolRecord erased = telk::FromImage(telk::ErasedImage());
    WriteSeed(folder, "erased.json", telk::FormatJson(telk::RecordToJson(erased)));
    // dump gives the same record on one line, so the reader also sees an unformatted layout.
    WriteSeed(folder, "compact.json", telk::RecordToJson(catalogue.Entry(6)).dump());
}

// Command lines as typed, including refused ones: an unknown flag, a non-numeric serial, stray
// high bytes and a cut-off inline JSON after @.
void CliSeeds(const fs::path& folder) {
    const std::vector<std::vector<std::string>> lines = {
        {"models"},
        {"models", "--json"},
        {"model", "LXP210-S-20340-1"},
        {"model", "LX520A", "--json"},
        {"read"},
        {"read", "--json"},
        {"read", "--report", "report.txt"},
        {"--slot", "2", "read"},
        {"--slot", "4", "read", "--json"},
        {"--address", "18", "read"},
        {"program", "LX520A", "--serial", "5", "--revision", "1"},
        {"--slot", "3", "program", "LX520A", "--serial", "5", "--revision", "1", "--json"},
        {"--slot", "5", "program", "LX510", "--serial", "7", "--revision", "0"},
        {"program", "LX412L", "--serial", "1", "--revision", "2", "--relays", "3"},
        {"program", "LX710", "--serial", "1", "--revision", "2", "--two-switches", "--inputs",
         "1,2", "--outputs", "4,16"},
        {"program", "LX712", "--serial", "1", "--revision", "2", "--inputs", "2", "--outputs", "8"},
        {"program", "LX714", "--serial", "1", "--revision", "2", "--prisms", "1,2,3,4"},
        {"program", "LX520A", "--serial", "abc", "--revision", "300"},
        {"program", "DW860", "--serial", "12", "--revision", "3", "--erase-odometers"},
        {"write", "/record.json"},
        {"write", "/record.json", "--erase-odometers"},
        {"image", "/record.json"},
        {"erase-odometers"},
        {"--slot", "2", "erase-odometers"},
        {"--help"},
        {"read", "--bogus"},
        {"program", "LX520A", "--serial", "300", "--revision", "1", "--dry-run"},
        {"write", "/record.json", "--verify-all"},
        {"--slot", "5", "write", "/record.json", "--verify-all"},
        {"restore", "0123456789abcdef", "--force"},
        {"--journal", "/journal.jsonl", "history", "--json"},
        {"verify", "LX520A\xff", "--json"},
        {"history", "--since", "2026-12-17\xc3", "--json"},
        {"write", "@{\"Model\": \"\xff\"}", "--json"},
        {"image", "@[1, 2", "--json"},
        {"journal", "push", "--json"},
        {"config", "--json"},
        {"models", "--json"},
    };
    int n = 0;
    for (const auto& line : lines) {
        std::string joined;
        // Joins the arguments with NUL between them and not after the last one. The "s" keeps the
        // NUL, because a plain "\0" literal would add nothing.
        for (const std::string& arg : line) joined += (joined.empty() ? "" : "\0"s) + arg;
        WriteSeed(folder, "line-" + std::to_string(n++), joined);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Exits with 2 on a wrong argument count.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_write_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const fs::path corpus = argv[1];
    // A fixed day keeps the catalogue, and so the seeds, the same whichever day this runs.
    const telk::ModelCatalogue catalogue = telk::ModelCatalogue::Build({2024, 7, 9});
    // Each subfolder is named after the fuzz target whose corpus it seeds.
    TextNumberSeeds(corpus / "fuzz_text_number", catalogue);
    ImageSeeds(corpus / "fuzz_image", catalogue);
    BenchSeeds(corpus / "fuzz_bench", catalogue);
    RecordJsonSeeds(corpus / "fuzz_record_json", catalogue);
    CliSeeds(corpus / "fuzz_cli_args");
    return 0;
}

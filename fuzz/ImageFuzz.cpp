// A board that holds arbitrary bytes: the record read from it, its box texts and its report.
// The input is the 132-byte image (padded with 0 or cut); a byte after it, when present, makes
// the read fail with that status, and the bytes after that are the relay odometer counts.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "driver/Driver.h"
#include "nonvol/ConversionError.h"
#include "nonvol/NonVolImage.h"
#include "nonvol/TextNumber.h"
#include "operations/BoxText.h"
#include "operations/LoadAndCheck.h"
#include "operations/ReadBoardRecord.h"
#include "station/Form.h"
#include "station/Station.h"
#include "tests/support/StubPorts.h"

namespace {

using telk::fuzz::Check;

/// A carrier with one board whose memory is the fuzz image; a download is only remembered.
class ImageDriver final : public telk::Driver {
public:
    telk::NonVolImage image{};
    telk::Status readStatus = 0;
    std::vector<std::int32_t> odometers;
    std::optional<telk::NonVolImage> downloaded;

    telk::Status Init(const std::string&, std::int16_t, std::int16_t,
                      std::uint32_t& session) override {
        session = 1;
        return 0;
    }
    telk::Status Close(std::uint32_t) override { return 0; }
    telk::Status ReadNonvol(std::uint32_t, std::int16_t, telk::NonVolImage& out) override {
        // A failing library may still have written the buffer; the program must cope.
        out = image;
        return readStatus;
    }
    telk::Status DownloadNonvol(std::uint32_t, std::int16_t, telk::NonVolImage& in) override {
        downloaded = in;
        return 0;
    }
    telk::Status GetOdometers(std::uint32_t, std::int16_t, std::int32_t count, std::int32_t* counts,
                              std::int32_t&) override {
        for (std::int32_t i = 0; i < count; ++i) {
            const auto at = static_cast<std::size_t>(i);
            counts[at] = at < odometers.size() ? odometers[at] : 0;
        }
        return 0;
    }
    telk::Status ResetOdometers(std::uint32_t, std::int16_t, std::int32_t&) override { return 0; }
    std::string ErrorMessage(std::uint32_t, telk::Status status) override {
        return status == 0 ? "Success" : "Failure";
    }
};

// Bytes that ToImage leaves 0 whatever the record holds: the padding of the layout.
std::array<bool, telk::kImageSize> PaddingBytes() {
    telk::NonVolImage full;
    full.fill(0xFF);
    const telk::NonVolImage back = telk::ToImage(telk::FromImage(full));
    std::array<bool, telk::kImageSize> padding{};
    for (std::size_t i = 0; i < telk::kImageSize; ++i) padding[i] = back[i] == 0;
    return padding;
}

void CheckImageRoundTrip(const telk::NonVolImage& image) {
    static const std::array<bool, telk::kImageSize> padding = PaddingBytes();
    const telk::NonVolImage back = telk::ToImage(telk::FromImage(image));
    for (std::size_t i = 0; i < telk::kImageSize; ++i) {
        const std::uint8_t expected = padding[i] ? 0 : image[i];
        Check(back[i] == expected, "ToImage(FromImage(x)) is x but for padding",
              "byte " + std::to_string(i));
    }
}

void CheckBoxes(const telk::Form& form, const telk::NonVolRecord& record) {
    for (const telk::Box& box : telk::AllBoxes()) {
        if (box == telk::Box{telk::Field::UserDataArea, 15}) continue;
        Check(form.Text(box) == telk::BoxText(record, box), "a box shows its field",
              telk::BoxTitle(box));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ImageDriver driver;
    std::memcpy(driver.image.data(), data, std::min(size, telk::kImageSize));
    if (size > telk::kImageSize)
        driver.readStatus = -static_cast<telk::Status>(data[telk::kImageSize]);
    for (std::size_t at = telk::kImageSize + 1; at + 4 <= size; at += 4) {
        std::int32_t count = 0;
        std::memcpy(&count, data + at, sizeof count);
        driver.odometers.push_back(count);
    }
    CheckImageRoundTrip(driver.image);

    telk::testing::DefaultDialogs dialogs;
    telk::testing::NoWaiter waiter;
    telk::testing::FixedDay clock;
    telk::Station station(driver, dialogs, waiter, clock);
    station.DriverSession = 1;

    telk::ReadBoardRecord(station);
    const telk::NonVolRecord read = telk::FromImage(driver.image);
    // This driver always fills the buffer: even a board that holds the read's first pattern is
    // read (the second read, into another pattern, gives it back). Only a failed call fails.
    if (driver.readStatus != 0) {
        Check(dialogs.messages >= 1, "a failed read is said");
        Check(station.ReportText.empty() || station.ReportText.rfind("\r\nRELAY ODOM", 0) == 0,
              "a failed read leaves no record report");
        return 0;
    }
    Check(station.ReadRecord == read, "the working record is the board's record");
    CheckBoxes(station.form, read);
    Check(station.ReportText.rfind("MODEL:", 0) == 0, "the report starts with the model");
    // The last field line, then one line per relay; ID and user data may hold any byte, line
    // ends included, so the lines are found from the end.
    const std::int32_t relays = read.MaxRelays >= 1 && read.MaxRelays <= 256 ? read.MaxRelays : 0;
    std::string tail = "CHECK SUM:" + telk::Decimal(read.CheckSum) + "\r\n";
    if (relays > 0) tail += "\r\nRELAY ODOM\r\nRelay, Count\r\n";
    for (std::int32_t k = 1; k <= relays; ++k) {
        const auto at = static_cast<std::size_t>(k - 1);
        tail += telk::Decimal(k) + "," +
                telk::Decimal(at < driver.odometers.size() ? driver.odometers[at] : 0) + "\r\n";
    }
    const std::string& report = station.ReportText;
    Check(report.size() >= tail.size() &&
              report.compare(report.size() - tail.size(), tail.size(), tail) == 0,
          "the report ends with the check sum and the odometers");

    // What a read shows is what a load writes back: every box converts to the value it shows.
    const telk::OperationResult load = telk::LoadBoardRecord(station);
    Check(load.verdict != telk::Verdict::Refused, "the boxes of a read convert back", load.refusal);
    Check(driver.downloaded.has_value(), "the load downloads");
    Check(*driver.downloaded == telk::ToImage(read), "the load writes back what was read");
    return 0;
}

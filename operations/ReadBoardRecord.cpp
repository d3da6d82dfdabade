#include "operations/ReadBoardRecord.h"

#include <string>
#include <string_view>

#include "nonvol/NonVolImage.h"
#include "nonvol/RecordFields.h"
#include "operations/BoxText.h"
#include "operations/RelayOdometers.h"
#include "station/Questions.h"

namespace telk {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

void EmptyArrayBoxes(Form& form) {
    for (int i = 0; i < 20; ++i) form.SetText(Field::RelayMap, i, {});
    for (int i = 0; i < 15; ++i) form.SetText(Field::UserDataArea, i, {});
    for (int i = 0; i < 6; ++i) form.SetText(Field::Expand, i, {});
}

// After a read that gave no record every box shows its caption again: a record the board never
// gave (or the previous board's) must not be taken for what this board holds.
void ShowCaptions(Form& form) {
    for (const Box& box : AllBoxes()) form.SetText(box, std::string(InitialBoxText(box)));
}

// Each line is the field's label and its value; an array lists its elements, each followed by
// a comma. A user data byte of 0 is carried as the NUL character, which only a box shows empty.
std::string ReportLines(const NonVolRecord& record) {
    std::string report;
    for (const FieldInfo& field : kRecordFields) {
        report += field.reportLabel;
        if (field.BoxCount() == 1) {
            report += ElementText(record, field, 0);
        } else {
            for (int i = 0; i < field.Shown(); ++i) report += ElementText(record, field, i) + ",";
        }
        report += kLineEnd;
    }
    return report;
}

}  // namespace

NonVolImage UnreadImage() {
    NonVolImage image;
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(0xA5 ^ i);
    return image;
}

NonVolImage SecondUnreadImage() {
    NonVolImage image = UnreadImage();
    for (std::uint8_t& byte : image) byte = static_cast<std::uint8_t>(~byte);
    return image;
}

ImageRead ReadBoardImage(Station& station) {
    ImageRead read;
    const auto readInto = [&](const NonVolImage& pattern) {
        read.image = pattern;
        read.status =
            station.driver.ReadNonvol(station.DriverSession, station.BoardSlot, read.image);
        read.calls.push_back({DriverFunction::ReadNonvol, read.status});
        read.filled = read.image != pattern;
    };
    // Not the working record: after a load that is the record just written, and a library that
    // reports success without reading would hand it back as if the board held it.
    readInto(UnreadImage());
    // The board may really hold the first pattern (a restore can write any bytes): then it
    // comes back the same into the second one.
    if (read.status == 0 && !read.filled) readInto(SecondUnreadImage());
    return read;
}

OperationResult ReadBoardRecord(Station& station) {
    OperationResult result;
    const ImageRead imageRead = ReadBoardImage(station);
    const Status status = imageRead.status;
    const NonVolImage& image = imageRead.image;
    station.LastStatus = status;
    for (const DriverCallStatus& call : imageRead.calls) result.Called(call.function, call.status);
    const bool untouched = !imageRead.filled;
    // Whatever the library left in the image becomes the working record, even after a failure;
    // an image it never touched leaves the record as it was.
    if (!untouched) station.ReadRecord = FromImage(image);
    // The driver's own words for the failure, as the load and erase boxes give them.
    if (status != 0)
        ShowDriverFailure(station, captions::kReadFailed, status);
    else if (untouched)
        station.dialogs.MessageBox(kNothingRead, {}, MessageKind::Critical);

    const bool read = status == 0 && !untouched;
    if (!read) {
        ShowCaptions(station.form);
        // Nothing to save: the report is of the board as last read.
        station.ReportText.clear();
        // So that a load-and-check after a failed read reports the three key fields.
        station.ReadRecord.Model = 0;
        station.ReadRecord.MaxRelays = 0;
        station.ReadRecord.SerialNumber = 0;
    } else {
        EmptyArrayBoxes(station.form);
        ShowRecordInBoxes(station.form, station.ReadRecord);
        station.ReportText = ReportLines(station.ReadRecord);
        result.readBack = station.ReadRecord;
        result.readBackImage = image;
    }
    const OperationResult odometers = ShowRelayOdometers(station);
    result.Append(odometers);
    if (!read || odometers.verdict == Verdict::DriverFailure)
        result.verdict = Verdict::DriverFailure;
    return result;
}

OperationResult MenuReadNV(Station& station) {
    OperationResult result = ReadBoardRecord(station);
    // Only a read that gave the record and its odometers is complete; each failure has been
    // said on its own.
    if (result.verdict != Verdict::DriverFailure) station.dialogs.MessageBox("Read Data Complete!");
    return result;
}

}  // namespace telk

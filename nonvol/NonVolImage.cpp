#include "nonvol/NonVolImage.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace telk {

namespace {

// Offsets of the driver's layout; the gaps between them are padding the library expects as 0.
constexpr std::size_t kModel = 0;
constexpr std::size_t kMaxRelays = 2;
constexpr std::size_t kOperate = 4;
constexpr std::size_t kBoardType = 6;
constexpr std::size_t kRelayType = 7;
constexpr std::size_t kSerialNumber = 8;
constexpr std::size_t kMaxCurrent = 12;
constexpr std::size_t kMaxVolts = 14;
constexpr std::size_t kMaxPowerDigit = 16;
constexpr std::size_t kPowerExponent = 17;
constexpr std::size_t kHwRev = 18;
constexpr std::size_t kIdLength = 19;
constexpr std::size_t kId = 20;
constexpr std::size_t kMfgDate = 60;
constexpr std::size_t kMaintDate = 62;
constexpr std::size_t kBoardOd = 64;
constexpr std::size_t kOdMax = 68;
constexpr std::size_t kRelayMap = 72;
constexpr std::size_t kUserDataArea = 92;
constexpr std::size_t kNonVolOD = 108;
constexpr std::size_t kCtrlFlag = 112;
constexpr std::size_t kMicroStatus = 114;
constexpr std::size_t kExpand = 118;
constexpr std::size_t kExp = 124;
constexpr std::size_t kCheckSum = 128;

static_assert(kId + kIdSize == 59);
static_assert(kCheckSum + 2 + 2 == kImageSize);
constexpr std::size_t kPadding[] = {kId + kIdSize, kCtrlFlag + 1, kExp + 3, kCheckSum + 2,
                                    kCheckSum + 3};

// ToImage writes each byte once instead of clearing the image first, so the fields and the
// padding must tile the 132 bytes exactly; this fails to compile if a field is added or moved
// without its padding.
constexpr bool FieldsAndPaddingTileTheImage() {
    struct Span {
        std::size_t offset, size;
    };
    constexpr Span kFields[] = {
        {kModel, 2},         {kMaxRelays, 2},     {kOperate, 2},       {kBoardType, 1},
        {kRelayType, 1},     {kSerialNumber, 4},  {kMaxCurrent, 2},    {kMaxVolts, 2},
        {kMaxPowerDigit, 1}, {kPowerExponent, 1}, {kHwRev, 1},         {kIdLength, 1},
        {kId, kIdSize},      {kMfgDate, 2},       {kMaintDate, 2},     {kBoardOd, 4},
        {kOdMax, 4},         {kRelayMap, 20},     {kUserDataArea, 16}, {kNonVolOD, 4},
        {kCtrlFlag, 1},      {kMicroStatus, 4},   {kExpand, 6},        {kExp, 3},
        {kCheckSum, 2}};
    std::array<int, kImageSize> writes{};
    for (const Span& field : kFields)
        for (std::size_t i = 0; i < field.size; ++i) ++writes[field.offset + i];
    for (const std::size_t padding : kPadding) ++writes[padding];
    for (const int count : writes)
        if (count != 1) return false;
    return true;
}
static_assert(FieldsAndPaddingTileTheImage());

// The record declares its fields in the image's order at their natural alignment, which is the
// image's layout. Where the host also stores integers little-endian, converting is copying the
// 132 bytes and clearing the padding; elsewhere the conversion goes field by field.
constexpr bool RecordIsImage() {
    if constexpr (std::endian::native != std::endian::little ||
                  !std::is_standard_layout_v<NonVolRecord> ||
                  !std::is_trivially_copyable_v<NonVolRecord>) {
        return false;
    } else {
        return sizeof(NonVolRecord) == kImageSize && offsetof(NonVolRecord, Model) == kModel &&
               offsetof(NonVolRecord, MaxRelays) == kMaxRelays &&
               offsetof(NonVolRecord, Operate) == kOperate &&
               offsetof(NonVolRecord, BoardType) == kBoardType &&
               offsetof(NonVolRecord, RelayType) == kRelayType &&
               offsetof(NonVolRecord, SerialNumber) == kSerialNumber &&
               offsetof(NonVolRecord, MaxCurrent) == kMaxCurrent &&
               offsetof(NonVolRecord, MaxVolts) == kMaxVolts &&
               offsetof(NonVolRecord, MaxPowerDigit) == kMaxPowerDigit &&
               offsetof(NonVolRecord, PowerExponent) == kPowerExponent &&
               offsetof(NonVolRecord, HwRev) == kHwRev &&
               offsetof(NonVolRecord, IdLength) == kIdLength &&
               offsetof(NonVolRecord, ID) == kId && sizeof(IdText) == kIdSize &&
               offsetof(NonVolRecord, MfgDate) == kMfgDate &&
               offsetof(NonVolRecord, MaintDate) == kMaintDate &&
               offsetof(NonVolRecord, BoardOd) == kBoardOd &&
               offsetof(NonVolRecord, OdMax) == kOdMax &&
               offsetof(NonVolRecord, RelayMap) == kRelayMap &&
               offsetof(NonVolRecord, UserDataArea) == kUserDataArea &&
               offsetof(NonVolRecord, NonVolOD) == kNonVolOD &&
               offsetof(NonVolRecord, CtrlFlag) == kCtrlFlag &&
               offsetof(NonVolRecord, MicroStatus) == kMicroStatus &&
               offsetof(NonVolRecord, Expand) == kExpand &&
               offsetof(NonVolRecord, Exp) == kExp &&
               offsetof(NonVolRecord, CheckSum) == kCheckSum;
    }
}
// 0xFF for the bytes of a field, 0 for the padding.
constexpr std::array<std::uint8_t, kImageSize> kKeepMask = [] {
    std::array<std::uint8_t, kImageSize> mask{};
    mask.fill(0xFF);
    for (const std::size_t padding : kPadding) mask[padding] = 0;
    return mask;
}();

static_assert(std::endian::native != std::endian::little || RecordIsImage(),
              "a field of NonVolRecord no longer sits where the image has it");

// Little-endian two's complement, whatever the host's byte order. Each field is one fixed-size
// copy the compiler turns into a single load or store: the conversion sits on every read and
// download and in every report, and should cost little more than copying the 132 bytes.
template <typename T>
constexpr T LittleEndian(T value) {
    if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
        return value;
    } else {
        using U = std::make_unsigned_t<T>;
        auto bits = static_cast<U>(value);
        U swapped = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            swapped = static_cast<U>((swapped << 8) | (bits & 0xFFu));
            bits = static_cast<U>(bits >> 8);
        }
        return static_cast<T>(swapped);
    }
}

template <typename T>
void Put(NonVolImage& image, std::size_t offset, T value) {
    static_assert(std::is_integral_v<T>);
    const T stored = LittleEndian(value);
    std::memcpy(image.data() + offset, &stored, sizeof(T));
}

template <typename T>
T Get(const NonVolImage& image, std::size_t offset) {
    static_assert(std::is_integral_v<T>);
    T stored;
    std::memcpy(&stored, image.data() + offset, sizeof(T));
    return LittleEndian(stored);
}

template <typename T, std::size_t N>
void PutArray(NonVolImage& image, std::size_t offset, const std::array<T, N>& values) {
    if constexpr (sizeof(T) == 1) {
        std::memcpy(image.data() + offset, values.data(), N);
    } else {
        for (std::size_t i = 0; i < N; ++i) Put(image, offset + i * sizeof(T), values[i]);
    }
}

template <typename T, std::size_t N>
void GetArray(const NonVolImage& image, std::size_t offset, std::array<T, N>& values) {
    if constexpr (sizeof(T) == 1) {
        std::memcpy(values.data(), image.data() + offset, N);
    } else {
        for (std::size_t i = 0; i < N; ++i) values[i] = Get<T>(image, offset + i * sizeof(T));
    }
}

}  // namespace

NonVolImage ToImage(const NonVolRecord& record) {
    if constexpr (RecordIsImage()) {
        NonVolImage image;
        // The padding is masked out in whole words rather than stored as single zero bytes:
        // a wide read of the image right after narrow stores into it would stall.
        std::array<std::uint8_t, kImageSize> bytes;
        std::memcpy(bytes.data(), &record, kImageSize);
        for (std::size_t i = 0; i < kCheckSum; ++i) image[i] = bytes[i] & kKeepMask[i];
        std::uint32_t tail;  // CheckSum and the two padding bytes after it
        std::memcpy(&tail, bytes.data() + kCheckSum, sizeof tail);
        tail &= 0xFFFFu;
        std::memcpy(image.data() + kCheckSum, &tail, sizeof tail);
        return image;
    } else {
        return detail::ToImageByFields(record);
    }
}

NonVolRecord FromImage(const NonVolImage& image) {
    if constexpr (RecordIsImage()) {
        NonVolRecord record;
        // The padding lands in the record's own padding, which nothing reads.
        std::memcpy(&record, image.data(), kImageSize);
        return record;
    } else {
        return detail::FromImageByFields(image);
    }
}

namespace detail {

NonVolImage ToImageByFields(const NonVolRecord& record) {
    NonVolImage image;
    // Every byte is written below, the padding as zeros: filling all 132 bytes first would
    // cost more than the whole conversion.
    for (const std::size_t padding : kPadding) image[padding] = 0;
    Put(image, kModel, record.Model);
    Put(image, kMaxRelays, record.MaxRelays);
    Put(image, kOperate, record.Operate);
    Put(image, kBoardType, record.BoardType);
    Put(image, kRelayType, record.RelayType);
    Put(image, kSerialNumber, record.SerialNumber);
    Put(image, kMaxCurrent, record.MaxCurrent);
    Put(image, kMaxVolts, record.MaxVolts);
    Put(image, kMaxPowerDigit, record.MaxPowerDigit);
    Put(image, kPowerExponent, record.PowerExponent);
    Put(image, kHwRev, record.HwRev);
    Put(image, kIdLength, record.IdLength);
    std::memcpy(image.data() + kId, record.ID.data(), kIdSize);
    Put(image, kMfgDate, record.MfgDate);
    Put(image, kMaintDate, record.MaintDate);
    Put(image, kBoardOd, record.BoardOd);
    Put(image, kOdMax, record.OdMax);
    PutArray(image, kRelayMap, record.RelayMap);
    PutArray(image, kUserDataArea, record.UserDataArea);
    Put(image, kNonVolOD, record.NonVolOD);
    Put(image, kCtrlFlag, record.CtrlFlag);
    PutArray(image, kMicroStatus, record.MicroStatus);
    PutArray(image, kExpand, record.Expand);
    PutArray(image, kExp, record.Exp);
    Put(image, kCheckSum, record.CheckSum);
    return image;
}

NonVolRecord FromImageByFields(const NonVolImage& image) {
    NonVolRecord record;
    record.Model = Get<std::int16_t>(image, kModel);
    record.MaxRelays = Get<std::int16_t>(image, kMaxRelays);
    record.Operate = Get<std::int16_t>(image, kOperate);
    record.BoardType = Get<std::uint8_t>(image, kBoardType);
    record.RelayType = Get<std::uint8_t>(image, kRelayType);
    record.SerialNumber = Get<std::int32_t>(image, kSerialNumber);
    record.MaxCurrent = Get<std::int16_t>(image, kMaxCurrent);
    record.MaxVolts = Get<std::int16_t>(image, kMaxVolts);
    record.MaxPowerDigit = Get<std::uint8_t>(image, kMaxPowerDigit);
    record.PowerExponent = Get<std::uint8_t>(image, kPowerExponent);
    record.HwRev = Get<std::uint8_t>(image, kHwRev);
    record.IdLength = Get<std::uint8_t>(image, kIdLength);
    std::memcpy(record.ID.data(), image.data() + kId, kIdSize);
    record.MfgDate = Get<std::int16_t>(image, kMfgDate);
    record.MaintDate = Get<std::int16_t>(image, kMaintDate);
    record.BoardOd = Get<std::int32_t>(image, kBoardOd);
    record.OdMax = Get<std::int32_t>(image, kOdMax);
    GetArray(image, kRelayMap, record.RelayMap);
    GetArray(image, kUserDataArea, record.UserDataArea);
    record.NonVolOD = Get<std::int32_t>(image, kNonVolOD);
    record.CtrlFlag = Get<std::uint8_t>(image, kCtrlFlag);
    GetArray(image, kMicroStatus, record.MicroStatus);
    GetArray(image, kExpand, record.Expand);
    GetArray(image, kExp, record.Exp);
    record.CheckSum = Get<std::int16_t>(image, kCheckSum);
    return record;
}

}  // namespace detail

}  // namespace telk

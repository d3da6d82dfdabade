#include "nonvol/NonVolImage.h"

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

// Little-endian two's complement, whatever the host's byte order.
template <typename T>
void Put(NonVolImage& image, std::size_t offset, T value) {
    using U = std::make_unsigned_t<T>;
    auto bits = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        image[offset + i] = static_cast<std::uint8_t>(bits & 0xFFu);
        bits = static_cast<U>(bits >> 8);
    }
}

template <typename T>
T Get(const NonVolImage& image, std::size_t offset) {
    using U = std::make_unsigned_t<T>;
    U bits = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) {
        bits = static_cast<U>((bits << 8) | image[offset + i]);
    }
    return static_cast<T>(bits);
}

template <typename T, std::size_t N>
void PutArray(NonVolImage& image, std::size_t offset, const std::array<T, N>& values) {
    for (std::size_t i = 0; i < N; ++i) {
        Put(image, offset + i * sizeof(T), values[i]);
    }
}

template <typename T, std::size_t N>
void GetArray(const NonVolImage& image, std::size_t offset, std::array<T, N>& values) {
    for (std::size_t i = 0; i < N; ++i) {
        values[i] = Get<T>(image, offset + i * sizeof(T));
    }
}

}  // namespace

NonVolImage ToImage(const NonVolRecord& record) {
    NonVolImage image{};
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
    for (std::size_t i = 0; i < kIdSize && i < record.ID.size(); ++i) {
        image[kId + i] = static_cast<std::uint8_t>(record.ID[i]);
    }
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

NonVolRecord FromImage(const NonVolImage& image) {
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
    record.ID.assign(reinterpret_cast<const char*>(image.data() + kId), kIdSize);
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

}  // namespace telk

/*
 * Builds a fixed catalogue of board entries from a table that is checked while compiling, and
 * finds an entry's number from a display name. Each CatalogueRow holds only the fields that differ
 * between entries; MakeEntry turns a row into a NonVolRecord by adding what every entry shares
 * (the maker's ID, the odometer limit, the dates and the user data text), and Build runs it over
 * every row with one packed date. Relay maps are written as text and parsed by RelayMapText's
 * consteval constructor, so a bad map fails the build. The model list maps display names to entry
 * numbers; several names may share an entry, and both lookups take the first match in the list's
 * order.
 */
#include "catalogue/ModelCatalogue.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "nonvol/ConversionError.h"

namespace telk {

namespace {

// Both sizes come from the types of NonVolRecord's own array members, so the parser's bounds check
// and the rows' byte arrays follow the record's layout.
constexpr std::size_t kRelayMapSize = std::tuple_size_v<decltype(NonVolRecord::RelayMap)>;
constexpr std::size_t kUserDataSize = std::tuple_size_v<decltype(NonVolRecord::UserDataArea)>;

/// A relay map written as hexadecimal bytes from index 0, "FFx18" standing for eighteen bytes
/// of FF; every byte not written is 00. It is read while compiling, so a slip in the notation
/// stops the build instead of reaching a board.
struct RelayMapText {
    // Implicit, so that the table can give a map as a plain string.
    consteval RelayMapText(const char* text) {
        // Counts the bytes written so far and is the next position to write; bytes past the last
        // one written keep the zero that the member initializer gave them.
        std::size_t index = 0;
        const char* p = text;
        // Each token is two upper-case hex digits, optionally followed by 'x' and a decimal repeat
        // count; runs of spaces between tokens are skipped. A throw inside a consteval call cannot
        // be evaluated as a constant, so any of these messages becomes a compile error. Example:
        // "0Fx2 01" writes 0F at index 0 and 1 and 01 at index 2, and leaves the rest 00.
        while (*p != '\0') {
            if (*p == ' ') {
                ++p;
                continue;
            }
            // A lone digit is rejected: its second character is a space or the terminator, which
            // HexDigit refuses. For example, "3F" gives 3 * 16 + 15 = 63.
            const int value = HexDigit(p[0]) * 16 + HexDigit(p[1]);
            p += 2;
            int count = 1;
            // A lower-case 'x' cannot be a hex digit because HexDigit accepts only upper case, so
            // the marker never clashes with a byte. With a count of 0, the loop below writes no
            // byte.
            if (*p == 'x') {
                ++p;
                count = 0;
                // This makes "FFx" with no number fail instead of repeating the byte zero times.
                if (*p < '0' || *p > '9') throw "a repeat count needs digits";
                while (*p >= '0' && *p <= '9') count = count * 10 + (*p++ - '0');
            }
            // This catches two bytes run together: after "FF" in "FFFF", p points at 'F' and the
            // build stops.
            if (*p != ' ' && *p != '\0') throw "bytes are separated by spaces";
            for (int i = 0; i < count; ++i) {
                // The check comes before each write, so the text may fill the map exactly but not
                // one byte past it; a repeat count that overruns fails the same way.
                if (index == kRelayMapSize) throw "more bytes than the relay map holds";
                bytes[index++] = static_cast<std::uint8_t>(value);
            }
        }
    }

    // Only '0'-'9' and 'A'-'F' are accepted, so lower-case hex, spaces and the terminator all
    // throw.
    static consteval int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw "not an upper-case hexadecimal digit";
    }

    // Value-initialised to all zero, which gives the "every byte not written is 00" rule.
    std::array<std::uint8_t, kRelayMapSize> bytes{};
};

/// What an entry keeps in its user data area.
enum class UserDataForm {
    Text,   // "USER DATA AREA" and two spaces
    Blank,  // sixteen spaces
    Name,   // the display name that selects the entry, filled with spaces
};

/// The values of one catalogue entry that are not the same in every entry.
struct CatalogueRow {
    // MakeEntry copies these fields unchanged into the NonVolRecord fields of the same names;
    // userData only chooses which text fills the user data area, and RelayMap is already parsed
    // into bytes.
    std::int16_t Model;
    std::int16_t MaxRelays;
    std::int16_t Operate;
    std::uint8_t BoardType;
    std::uint8_t RelayType;
    std::int16_t MaxCurrent;
    std::int16_t MaxVolts;
    std::uint8_t MaxPowerDigit;
    std::uint8_t PowerExponent;
    std::uint8_t HwRev;
    std::uint8_t CtrlFlag;
    UserDataForm userData;
    RelayMapText RelayMap;
};

// Short names for the user data column of the table.
constexpr auto U = UserDataForm::Text;
// U, B and N exist only to keep the rows of the table short.
constexpr auto B = UserDataForm::Blank;
constexpr auto N = UserDataForm::Name;

// One row per entry, the row number being the entry number; the comment names the models that
// select it. Columns: Model, MaxRelays, Operate, BoardType, RelayType, MaxCurrent, MaxVolts,
// MaxPowerDigit, PowerExponent, HwRev, CtrlFlag, the user data form, RelayMap.
// clang-format off
constexpr std::array<CatalogueRow, kCatalogueSize> kCatalogueRows{{
    {  510,  20, 20000, 1, 1, 10000,  250,  3, 5, 1, 0, U, "FF FF 0F"},    //  0 LX510
    {  512,  12, 20000, 1, 1, 10000,  250,  3, 5, 1, 0, U, "FF 0F"},       //  1 LX512
    {  514,   8, 20000, 1, 1, 20000,  277,  6, 5, 1, 0, U, "FF"},          //  2 LX514
    {  516,  12, 20000, 1, 1, 20000,  277,  6, 5, 0, 0, U, "FF 0F"},       //  3 LX516
    {  518,  12, 20000, 3, 1, 20000,  277,  6, 5, 0, 0, U, "FF 0F"},       //  4 LX518
    {  520,  27, 20000, 3, 1,  1000,  500,  2, 5, 1, 0, U, "FF FF FF 07"}, //  5 LX520
    {10520,  27, 20000, 3, 1,  1000, 1000,  2, 5, 1, 0, U, "FF FF FF 07"}, //  6 LX520A
    {  522,  16, 20000, 3, 1, 20000,  277,  6, 5, 0, 0, U, "FF FF"},       //  7 LX522
    {  524,  16, 20000, 3, 1, 20000,  277,  6, 5, 0, 0, U, "FF FF"},       //  8 LX524
    {  530,  10, 20000, 3, 1, 20000,  277, 12, 5, 0, 0, U, "FF 03"},       //  9 LX530
    {  540,  24,  5000, 3, 1,  1000,  500,  6, 5, 1, 0, U, "FFx3"},        // 10 LX540
    {  567,  24,  5000, 3, 1,  1000,  500,  6, 5, 1, 0, U, "FFx3"},        // 11 LX540-27
    {10567,  24,  5000, 3, 1,  1000,  500,  6, 5, 1, 0, U, "FFx3"},        // 12 LX540-27C
    {  810,  79, 20000, 3, 1,  2000,  250,  6, 4, 2, 0, U, "FFx9 7F"},     // 13 LX810
    {  812,  80,  3000, 3, 1,  2000,  250,  6, 4, 1, 0, U, "FFx10"},       // 14 LX812
    {  814,  81,  3000, 3, 1,  2000,  250,  6, 4, 1, 0, U, "FFx10"},       // 15 LX814
    {  610, 144, 20000, 2, 1,  2000,  250,  6, 4, 2, 0, U, "FFx18"},       // 16 LX610
    {  608, 144, 20000, 2, 1,  2000,  250,  6, 4, 2, 0, U, "FFx18"},       // 17 LX610-S-20360A
    {  607, 144, 20000, 2, 1,  2000,  250,  6, 4, 2, 0, U, "FFx18"},       // 18 LX610-S-20360B
    {  612, 144, 20000, 2, 1,  2000,  250,  6, 4, 2, 0, U, "FFx18"},       // 19 LX612
    {  614, 144, 20000, 2, 1,  2000,  250,  6, 4, 2, 0, U, "FFx18"},       // 20 LX614
    {  616, 144, 20000, 2, 1,  2000,  250,  6, 4, 2, 0, U, "FFx18"},       // 21 LX616
    {  618, 144, 20000, 2, 1,  2000,  250,  6, 4, 2, 0, U, "FFx18"},       // 22 LX618
    {20450, 144, 20000, 2, 1,  2000,  250,  6, 4, 2, 0, U, "FFx18"},       // 23 LX618-S-20450
    {  620, 144, 20000, 2, 1,  2000,  250,  6, 4, 2, 0, U, "FFx18"},       // 24 LX620
    {  622, 144, 20000, 2, 1,  2000,  250,  6, 4, 2, 0, U, "FFx18"},       // 25 LX622
    {  609, 144, 20000, 2, 1,  2000,  250,  6, 4, 2, 0, U, "FFx18"},       // 26 LX610S
    {  440,  96, 15000, 1, 1,   300,   60,  0, 0, 0, 0, N, "FFx12"},       // 27 LX650
    {  440,  80, 15000, 1, 1,   300,   60,  0, 0, 0, 0, N, "FFx11"},       // 28 LX652
    {  910,  80, 20000, 1, 1,  2000,  250,  6, 4, 1, 0, U, "FFx10"},       // 29 LX910
    {  912,  50, 20000, 1, 1,  2000,  250,  6, 4, 2, 0, U, "FFx6 03"},     // 30 LX912
    {  914,  78, 20000, 2, 1,  2000,  250,  6, 4, 0, 0, U, "FFx9 3F"},     // 31 LX914
    {  916,  30,  5000, 1, 1,  5000,  250,  6, 4, 1, 0, U, "FFx3 3F"},     // 32 LX916
    {  918,  48,  5000, 1, 1,  5000,  250,  6, 4, 0, 0, U, "FFx6"},        // 33 LX918
    {  310,  30, 20000, 1, 1,   500,   30,  1, 4, 0, 0, U, "FFx3 3F"},     // 34 LX310
    {  312,  17, 20000, 1, 1,   500,   30,  1, 4, 0, 0, U, "FF FF 01"},    // 35 LX312
    {  314,  36, 20000, 1, 1,   500,   30,  1, 4, 0, 0, U, "FFx4 0F"},     // 36 LX314
    {  316,  32, 20000, 1, 1,   500,   30,  1, 4, 0, 0, U, "FFx4"},        // 37 LX316
    {  318,  40, 20000, 1, 1,   500,   30,  1, 4, 0, 0, U, "FFx5"},        // 38 LX318
    {  320,  30, 20000, 1, 1,   500,   30,  1, 4, 0, 0, U, "FFx3 3F"},     // 39 LX320
    {10320,  30, 20000, 1, 1,   500,   30,  1, 4, 0, 0, U, "FFx3 3F"},     // 40 LX320IS
    {  322,  17, 20000, 1, 1,   500,   30,  1, 4, 0, 0, U, "FF FF 01"},    // 41 LX322
    {10322,  17, 20000, 1, 1,   500,   30,  1, 4, 0, 0, U, "FF FF 01"},    // 42 LX322IS
    {  324,  36, 20000, 1, 1,   500,   30,  1, 4, 0, 0, U, "FFx4 0F"},     // 43 LX324
    {  326,  32, 20000, 1, 1,   500,  100,  5, 1, 0, 0, U, "FFx4"},        // 44 LX326
    {  328,  24, 20000, 1, 1,   500,   30,  1, 4, 0, 0, U, "FFx3"},        // 45 LX328
    {  330,  24, 20000, 1, 1,   500,   30,  1, 4, 0, 0, U, "FFx3"},        // 46 LX330
    {  340,  30, 20000, 1, 1,   500,   30,  1, 4, 0, 0, U, "FFx3 3F"},     // 47 LX340
    {  342,  17, 20000, 1, 1,   500,   30,  1, 4, 0, 0, U, "FF FF 01"},    // 48 LX342
    {  344,  30, 20000, 1, 1,   500,   30,  1, 4, 0, 0, U, "FFx3 3F"},     // 49 LX344
    {  346,  18, 20000, 1, 1,   500,   30,  1, 4, 0, 0, U, "FF FF 03"},    // 50 LX346
    {  350,  28, 20000, 1, 1,   500,   30,  1, 4, 0, 0, U, "FFx3 7F"},     // 51 LX350
    {  410,  48, 15000, 1, 1,  2000,   28,  2, 4, 1, 1, U, "FFx3"},        // 52 LX410, LX410N
    {  412,  32, 15000, 1, 1,   140,   28,  2, 4, 1, 1, U, "FFx3"},        // 53 LX412
    {  414,  32, 15000, 1, 1,   140,   28,  2, 4, 0, 1, U, "FFx3"},        // 54 LX414
    {  420,  80, 15000, 1, 1,  2000,   28,  2, 4, 0, 0, U, "FFx10"},       // 55 LX420
    {  430,  32, 15000, 1, 1,     0,    0,  6, 4, 0, 0, U, "00"},          // 56 LX412L
    {  440,  96, 15000, 1, 1,   300,   60,  0, 0, 0, 0, N, "FFx12"},       // 57 LX44K19
    {  440,  96, 15000, 1, 1,   300,   60,  0, 0, 0, 0, U, "FFx12"},       // 58 LX440
    {  450,  33, 15000, 1, 1,   500,  200,  0, 0, 0, 0, U, "FF FF 01"},    // 59 LX450
    {  451,  33, 15000, 1, 1,   500,  200,  0, 0, 0, 0, U, "FF FF 01"},    // 60 LX450A
    // 61 LX412A 32 CH Relay Driver
    {  411,  32, 15000, 1, 1,  2000,  250,  6, 4, 0, 0, U, "FFx3"},
    {  416,  24, 15000, 1, 4,     0,    0,  6, 4, 0, 0, U, "FFx3"},        // 62 LX416
    {  418,  30, 15000, 1, 4,     0,    0,  6, 4, 0, 0, U, "BF BF FF 0F"}, // 63 LX418L
    {10410,  96,     0, 1, 1,    10,    5,  0, 0, 1, 1, U, "FFx12"},       // 64 LXP410 BB
    {10418,  30, 15000, 1, 4,     0,    0,  6, 4, 0, 1, U, "3Fx4"},        // 65 LX418NONL
    {20380,  50, 15000, 1, 1,     0,    0,  0, 0, 0, 0, U, "FFx7"},        // 66 LX410-S-20380
    {20370,  24, 15000, 1, 4,     0,    0,  6, 4, 0, 0, U, "BF BF FF 0F"}, // 67 LX410-S-20370
    {20420,  42, 15000, 1, 4,     0,    0,  0, 0, 1, 0, U, "36 3F 03x4"},  // 68 LX410-S-20420
    {  710,  12, 10000, 1, 1,     0,    0,  0, 0, 1, 0, U, "00"},          // 69 LX710
    {  712,  12, 10000, 1, 1,     0,    0,  0, 0, 0, 0, U, "00"},          // 70 LX712
    {  714,  12, 10000, 1, 1,     0,    0,  0, 0, 0, 0, U, "00"},          // 71 LX714
    {  720,  12, 10000, 1, 1,     0,    0,  0, 0, 1, 0, U, "16"},          // 72 LX720
    {  722,  12, 10000, 1, 1,     0,    0,  0, 0, 1, 0, U, "17"},          // 73 LX722
    {  730,  12, 10000, 1, 1,     0,    0,  0, 0, 0, 0, U, "17"},          // 74 LX730
    {20350,  30, 20000, 1, 1,   500,   30,  1, 4, 0, 0, U, "FFx3 3F"},     // 75 LX310-S-20350
    {20340,   7, 20000, 1, 3, 25000,   28,  0, 0, 1, 0, U, "FF 3F"},       // 76 LXP210-S-20340-1
    {20345,   6, 20000, 1, 3, 25000,   28,  0, 0, 1, 0, U, "FF 0F"},       // 77 LXP210-S-20340-2
    {20310,  32, 15000, 1, 1,   140,   28,  2, 4, 1, 1, U, "FFx3"},        // 78 LX412A-S-20310
    {20320,  10, 20000, 3, 1, 20000,  277, 12, 5, 0, 0, U, "FF 03"},       // 79 LX516-S-20320
    {20330,  50, 20000, 1, 1,  2000,  250,  6, 4, 2, 0, U, "FFx6 03"},     // 80 LX912-S-20330
    {20390,  40, 20000, 1, 1,   500,   30,  1, 4, 0, 0, U, "FFx5"},        // 81 LX308-S-20390
    {10641, 160, 20000, 3, 1,  2000,  300,  6, 4, 0, 0, B, "FFx20"},       // 82 LX640A
    {10643,  64, 20000, 1, 1,  2000,  250,  6, 4, 0, 0, B, "FFx8"},        // 83 LX642A
    {10645,  40, 20000, 1, 1, 10000,  250,  3, 5, 0, 0, B, "FFx5"},        // 84 LX644A
    {10647,  16, 20000, 1, 1,  5000,  250,  9, 4, 0, 0, B, "FFx3"},        // 85 LX646A
    {20400,  26,  5000, 1, 1,     0,   24,  0, 0, 0, 1, U, "FFx3 03"},     // 86 LX410-S-20400
    {  526,   8, 20000, 1, 3, 25000,   28,  0, 0, 1, 0, U, "FF FF"},       // 87 LXP526
    {  528,  10, 15000, 1, 1, 30000,  277,  9, 5, 1, 0, U, "FF 03"},       // 88 LXP528
    {20410, 144, 20000, 2, 1,  2000,  250,  6, 4, 0, 0, U, "FFx18"},       // 89 LX610-S-20410
    {  624, 102, 20000, 1, 1,  1000,  125,  3, 5, 0, 0, B, "FFx12 3F"},    // 90 LX624
    {  626, 128, 20000, 1, 1,  2000,  300,  6, 5, 0, 0, B, "FFx16"},       // 91 LX626
    {  628, 188, 20000, 2, 1,  1000,  125,  6, 4, 0, 0, B, "FFx10"},       // 92 LX628
    // 93 LX630, LX630-S-20460
    {  630, 196,  5000, 3, 1,  1000,  125,  3, 1, 0, 0, B, "FFx20"},
    {20430,  16,     1, 4, 4,     1,    5,  0, 0, 1, 0, U, "FF FF"},       // 94 LX410-S-20430
    {20440,  30, 20000, 1, 1,   500,   30,  1, 4, 1, 0, U, "FFx3 3F"},     // 95 LX320-S-20440
    {  860,  24,     1, 4, 4,     0,    0,  0, 0, 1, 0, U, "FFx20"},       // 96 DW860
    {  862,  16,     1, 4, 4,     1,    5,  0, 0, 1, 0, U, "FF FF"},       // 97 DW862
}};

// The order of this list matters: FindModel returns the entry of the first name that matches, and
// DisplayName gives a Name-form entry the first name that points to it. Two names may share an
// entry number, and each entry number must be a row of kCatalogueRows.
constexpr std::array<ModelName, kModelListSize> kModelList{{
    {"LXP210-S-20340-1", 76},
    {"LXP210-S-20340-2", 77},
    {"LX510", 0},
    {"LX512", 1},
    {"LX514", 2},
    {"LX516", 3},
    {"LX516-S-20320", 79},
    {"LX518", 4},
    {"LX520", 5},
    {"LX520A", 6},
    {"LX522", 7},
    {"LX524", 8},
    {"LXP526", 87},
    {"LXP528", 88},
    {"LX530", 9},
    {"LX540", 10},
    {"LX540-27", 11},
    {"LX540-27C", 12},
    {"LX810", 13},
    {"LX812", 14},
    {"LX814", 15},
    {"LX610-S-20360A", 17},
    {"LX610-S-20360B", 18},
    {"LX610-S-20410", 89},
    {"LX610", 16},
    {"LX610S", 26},
    {"LX612", 19},
    {"LX614", 20},
    {"LX616", 21},
    {"LX618", 22},
    {"LX618-S-20450", 23},
    {"LX620", 24},
    {"LX622", 25},
    {"LX624", 90},
    {"LX626", 91},
    {"LX640A", 82},
    {"LX628", 92},
    {"LX630", 93},
    {"LX630-S-20460", 93},
    {"LX642A", 83},
    {"LX644A", 84},
    {"LX646A", 85},
    {"LX650", 27},
    {"LX652", 28},
    {"LX910", 29},
    {"LX912", 30},
    {"LX912-S-20330", 80},
    {"LX914", 31},
    {"LX916", 32},
    {"LX918", 33},
    {"LX310", 34},
    {"LX310-S-20350", 75},
    {"LX308-S-20390", 81},
    {"LX312", 35},
    {"LX314", 36},
    {"LX316", 37},
    {"LX318", 38},
    {"LX320", 39},
    {"LX320IS", 40},
    {"LX320-S-20440", 95},
    {"LX322", 41},
    {"LX322IS", 42},
    {"LX324", 43},
    {"LX326", 44},
    {"LX328", 45},
    {"LX330", 46},
    {"LX340", 47},
    {"LX342", 48},
    {"LX344", 49},
    {"LX346", 50},
    {"LX350", 51},
    {"LXP410 BB", 64},
    {"LX410", 52},
    {"LX410N", 52},
    {"LX410-S-20370", 67},
    {"LX410-S-20380", 66},
    {"LX410-S-20400", 86},
    {"LX410-S-20420", 68},
    {"LX410-S-20430", 94},
    {"LX412", 53},
    {"LX412A 32 CH Relay Driver", 61},
    {"LX412A-S-20310", 78},
    {"LX412L", 56},
    {"LX414", 54},
    {"LX416", 62},
    {"LX418L", 63},
    {"LX418NONL", 65},
    {"LX420", 55},
    {"LX44K19", 57},
    {"LX440", 58},
    {"LX450", 59},
    {"LX450A", 60},
    {"LX710", 69},
    {"LX712", 70},
    {"LX714", 71},
    {"LX720", 72},
    {"LX722", 73},
    {"LX730", 74},
    {"DW860", 96},
    {"DW862", 97},
}};
// clang-format on

constexpr std::string_view kMaker = "Quillon Devices Co.";
// UserDataBytes pads this text with spaces to the full size of the user data area.
constexpr std::string_view kUserDataText = "USER DATA AREA";
// Every entry gets the same odometer limit.
constexpr std::int32_t kOdometerMax = 100000;
// This is both the field name passed to DateTextToPacked and the name shown in the ConversionError
// that PackToday throws.
constexpr std::string_view kDateField = "Today's Date";

// Starts from an area of spaces and copies at most the area's size from the text, so a longer text
// is cut short and an empty view gives all spaces (the Blank form). A five-character name leaves
// the rest of the area as spaces.
std::array<std::uint8_t, kUserDataSize> UserDataBytes(std::string_view text) {
    std::array<std::uint8_t, kUserDataSize> bytes{};
    bytes.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), bytes.size()), bytes.begin());
    return bytes;
}

// Searches ModelList linearly for the first name whose entry number matches. It returns an empty
// view when no name points to the entry, and in that case the Name form writes an area of spaces.
std::string_view DisplayName(int entry) {
    const auto& list = ModelList();
    const auto found = std::find_if(list.begin(), list.end(),
                                    [entry](const ModelName& name) { return name.entry == entry; });
    return found == list.end() ? std::string_view{} : found->name;
}

// The text form keeps only the last four digits of the year, so a year past 9999 would read
// back as another year; unpacking again catches that as well as an overflow.
PackedDate PackToday(const CivilDate& today) {
    // The date goes through its text form so that the packing follows the same rules and messages
    // as a date typed by a user.
    const std::string text = DateText(today);
    const PackedDate packed = DateTextToPacked(text, kDateField);
    // Any difference between the unpacked date and today is refused, not only a year beyond the
    // text form's four digits.
    if (UnpackDate(packed) != today) {
        throw ConversionError(std::string(kDateField), text,
                              "is not a date that a packed date can hold");
    }
    return packed;
}

// `number` is used only to look up the display name for the Name form; every other value comes
// from `row`, from `date` or from the file's constants.
NonVolRecord MakeEntry(int number, const CatalogueRow& row, PackedDate date) {
    NonVolRecord entry;
    entry.Model = row.Model;
    entry.MaxRelays = row.MaxRelays;
    entry.Operate = row.Operate;
    entry.BoardType = row.BoardType;
    entry.RelayType = row.RelayType;
    entry.MaxCurrent = row.MaxCurrent;
    entry.MaxVolts = row.MaxVolts;
    entry.MaxPowerDigit = row.MaxPowerDigit;
    entry.PowerExponent = row.PowerExponent;
    entry.HwRev = row.HwRev;
    // IdLength counts only the maker's characters, while ID is padded with spaces to kIdSize. The
    // subtraction is unsigned, so the maker text must be no longer than kIdSize.
    entry.IdLength = static_cast<std::uint8_t>(kMaker.size());
    entry.ID = std::string(kMaker) + std::string(kIdSize - kMaker.size(), ' ');
    // Both the manufacture date and the maintenance date are set to the same packed value of
    // today.
    entry.MfgDate = date;
    entry.MaintDate = date;
    entry.OdMax = kOdometerMax;
    // The row's bytes were parsed while compiling, so this step only copies the finished array.
    entry.RelayMap = row.RelayMap.bytes;
    // Each of the three forms sets the user data area; the Name form depends on kModelList, so
    // reordering that list can change which name an entry carries.
    switch (row.userData) {
        case UserDataForm::Text:
            entry.UserDataArea = UserDataBytes(kUserDataText);
            break;
        case UserDataForm::Blank:
            entry.UserDataArea = UserDataBytes({});
            break;
        case UserDataForm::Name:
            entry.UserDataArea = UserDataBytes(DisplayName(number));
            break;
    }
    entry.CtrlFlag = row.CtrlFlag;
    return entry;
}

}  // namespace

// The date is packed once, before any entry is built, so a date that cannot be packed throws
// ConversionError and no catalogue is returned.
ModelCatalogue ModelCatalogue::Build(const CivilDate& today) {
    // One reading for the whole table: entries built a moment apart around midnight must not
    // carry different dates.
    const PackedDate date = PackToday(today);
    ModelCatalogue catalogue;
    // The row number is the entry number, so the numbers in kModelList index m_entries directly.
    for (int number = 0; number < kCatalogueSize; ++number) {
        catalogue.m_entries[number] = MakeEntry(number, kCatalogueRows[number], date);
    }
    return catalogue;
}

// Returns the constexpr table itself, so callers see the same order that DisplayName and FindModel
// search in.
const std::array<ModelName, kModelListSize>& ModelList() { return kModelList; }

// The match is exact and case-sensitive, and the first name in list order wins. An unknown name
// gives nullopt, and names that share an entry return the same number.
std::optional<int> FindModel(std::string_view name) {
    const auto found = std::find_if(kModelList.begin(), kModelList.end(),
                                    [name](const ModelName& model) { return model.name == name; });
    if (found == kModelList.end()) return std::nullopt;
    return found->entry;
}

}  // namespace telk

#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "nonvol/NonVolRecord.h"
#include "nonvol/PackedDate.h"

namespace telk {

inline constexpr int kCatalogueSize = 98;
inline constexpr int kModelListSize = 100;

/// The built-in default records, one per board model variant, with `today` packed into both
/// dates of every entry. Throws ConversionError when `today` lies outside the years a
/// packed date can hold (no entry ever carries a wrapped date).
class ModelCatalogue {
public:
    static ModelCatalogue Build(const CivilDate& today);

    const NonVolRecord& Entry(int number) const { return m_entries.at(number); }
    static constexpr int Size() { return kCatalogueSize; }

private:
    std::array<NonVolRecord, kCatalogueSize> m_entries{};
};

/// A display name of the model list and the catalogue entry it selects.
struct ModelName {
    std::string_view name;
    int entry;
};

/// The 100 display names in list order.
const std::array<ModelName, kModelListSize>& ModelList();

/// The entry that a display name selects: exact, case-sensitive match of the whole text.
std::optional<int> FindModel(std::string_view name);

}  // namespace telk

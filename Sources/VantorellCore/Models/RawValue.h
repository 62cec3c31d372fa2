#pragma once

#include <QStringView>

#include <optional>

namespace vantorell {

// Enumerations known by a fixed name (their raw value) specialise this with
// `static constexpr std::array all` in declaration order, and provide `QString rawValue(E)`
// beside the enumeration.
template <typename E> struct EnumCases;

template <typename E> constexpr const auto& allCases() {
    return EnumCases<E>::all;
}

// The case whose raw value equals `raw` exactly (case-sensitive); none otherwise.
template <typename E> std::optional<E> fromRawValue(QStringView raw) {
    for (E value : EnumCases<E>::all) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

} // namespace vantorell

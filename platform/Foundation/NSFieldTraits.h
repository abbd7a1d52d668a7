#pragma once
// Lets records declare NSData and NSDate fields in PF_FIELDS: bytes travel
// through reflection as FieldBytes, dates as seconds since 1970. Include
// this header wherever a record with such a field declares its fields.
#include "Core/Reflection.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"

template <>
struct FieldTraits<NSData> : platform::detail::NoRecordClass {
    static constexpr FieldKind kind = FieldKind::Data;
    static FieldValue toValue(const NSData& v) { return v.vector(); }
    [[nodiscard]] static bool fromValue(const FieldValue& v, NSData& out) {
        auto* b = std::get_if<FieldBytes>(&v);
        if (!b) return false;
        out = NSData(*b);
        return true;
    }
};

template <>
struct FieldTraits<NSDate> : platform::detail::NoRecordClass {
    static constexpr FieldKind kind = FieldKind::Date;
    static FieldValue toValue(const NSDate& v) { return FieldDate{v.secondsSince1970}; }
    [[nodiscard]] static bool fromValue(const FieldValue& v, NSDate& out) {
        auto* d = std::get_if<FieldDate>(&v);
        if (!d) return false;
        out = NSDate::dateWithTimeIntervalSince1970(d->secondsSince1970);
        return true;
    }
};

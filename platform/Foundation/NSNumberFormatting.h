#pragma once
// Number texts: how a number prints where the platform printed an NSNumber
// ("%@" of a number, number-to-text coercion in the record mapper).
#include <string>

struct NSNumberFormatting {
    // The shortest text that reads back to the same double, in plain decimal
    // form without a trailing ".0": 1250.5 -> "1250.5", 1100000 -> "1100000",
    // 0.5 -> "0.5", -0.0 -> "0". Magnitudes from 1e21 up and below 1e-6 use
    // the exponent form ("1e+21", "1.5e-07"), because their plain form
    // would run to dozens of digits. NaN and the infinities print as "nan",
    // "inf" and "-inf".
    static std::string plain(double value);
};

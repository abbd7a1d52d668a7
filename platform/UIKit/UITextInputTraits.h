#pragma once
// What a text input tells the keyboard about the text it wants. The
// simulated keyboard draws the same keys whatever they say; screens set
// them and tests read them back.
#include <cstdint>

enum class UIKeyboardType : int64_t {
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
    DecimalPad = 8,
    Twitter = 9,
    WebSearch = 10,
};

enum class UIReturnKeyType : int64_t {
    Default = 0,
    Go = 1,
    Google = 2,
    Join = 3,
    Next = 4,
    Route = 5,
    Search = 6,
    Send = 7,
    Yahoo = 8,
    Done = 9,
    EmergencyCall = 10,
    Continue = 11,
};

enum class UITextAutocorrectionType : int64_t { Default = 0, No = 1, Yes = 2 };

enum class UITextAutocapitalizationType : int64_t {
    None = 0,
    Words = 1,
    Sentences = 2,
    AllCharacters = 3,
};

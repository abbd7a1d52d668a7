#pragma once
// The legacy escaping call, kept for the query mapping that relies on its
// exact rules. Always UTF-8.
#include <string>
#include <string_view>

// Escapes (as "%XX" per UTF-8 byte) the characters that may never appear in
// a URL — controls, space, non-ASCII and "<>\"\\^`{|}" — plus those in
// `legalURLCharactersToBeEscaped`, except the ones in
// `charactersToLeaveUnescaped`. '%' and '#' are left alone unless listed.
// Empty arguments stand for none.
std::string CFURLCreateStringByAddingPercentEscapes(std::string_view string,
                                                    std::string_view charactersToLeaveUnescaped,
                                                    std::string_view legalURLCharactersToBeEscaped);

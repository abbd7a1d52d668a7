#pragma once
// Uniform type identifiers for the media the client sends and plays, with
// their file-name extensions and MIME types. Tags are compared without
// regard to ASCII case, and so are identifiers.
//
// An unknown tag, an unknown identifier or an unknown tag class gives an
// empty string (the system falls back to its own default type then).
#include <string>
#include <string_view>

inline constexpr const char* kUTTagClassFilenameExtension = "public.filename-extension";
inline constexpr const char* kUTTagClassMIMEType = "public.mime-type";

// The identifier whose `tagClass` tags include `tag`, such as "public.jpeg"
// for the extension "JPG". With a non-empty `conformingTo` (for example
// "public.audio"), only a type that is or conforms to it is returned.
std::string UTTypeCreatePreferredIdentifierForTag(std::string_view tagClass, std::string_view tag,
                                                  std::string_view conformingTo = {});

// The preferred tag of class `tagClass` for `uti`, such as "jpeg" or
// "image/jpeg" for "public.jpeg".
std::string UTTypeCopyPreferredTagWithClass(std::string_view uti, std::string_view tagClass);

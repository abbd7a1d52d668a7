#pragma once
// What a voice player plays: a URL (a file URL for a local clip, a web URL
// otherwise) and hints about it. Only the URL is required.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSURL.h"

class QELAudioFilePreprofessor;

class QELAudioFile {
  public:
    virtual ~QELAudioFile() = default;
    virtual std::optional<NSURL> audioFileURL() const = 0;
    // "1" when the clip is a local file; anything else means it is fetched.
    virtual std::optional<std::string> audioFileHost() const { return std::nullopt; }
    // A four-character audio file type hint for parsing; 0 when unknown.
    virtual uint32_t fileTypeID() const { return 0; }
    // Transforms the bytes as they are read (for example, to undo a
    // scrambling); none for plain files.
    virtual std::shared_ptr<QELAudioFilePreprofessor> audioFilePreprocessor() const {
        return nullptr;
    }
};

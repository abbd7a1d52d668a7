// The media lengths of a message, read from its files: a voice clip through
// the audio player's decoders (which look at the content, not the name: a
// recording named .wav holds MP3), a video through the media probe.
#include <cmath>
#include <filesystem>

#include "AVFoundation/AudioPlayer.h"
#include "Media/MediaBackend.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"

int64_t KBChatBaseMessage::getVoiceTimeLength() {
    if (voiceLength != 0) return voiceLength;
    if (localaddress.empty()) return 0;
    NSError error;
    auto player =
        AVAudioPlayer::initWithContentsOfURL(NSURL::fileURLWithPath(localaddress), &error);
    if (!player) return 0;
    const double seconds = player->duration();
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    voiceLength = int64_t(seconds);
    return voiceLength;
}

JsonValue KBChatBaseMessage::getVideoInfoWithSourcePath(const std::string& path) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    const int64_t size = ec ? 0 : int64_t(bytes);
    int64_t duration = 0;
    if (auto info = platform::MediaBackend::probeFile(path);
        info && info->hasVideo && std::isfinite(info->durationSeconds))
        duration = int64_t(info->durationSeconds);
    voiceLength = size;
    vtime = double(duration);
    return JsonValue{{"size", size}, {"duration", duration}};
}

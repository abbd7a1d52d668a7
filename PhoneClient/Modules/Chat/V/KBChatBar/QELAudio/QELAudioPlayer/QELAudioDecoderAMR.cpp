// The AMR-NB half of the streaming decoder: storage-format frames read from
// the provider's file on disk, decoded with opencore-amr at 8 kHz mono.
#include <opencore-amrnb/interf_dec.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioDecoder.h"

namespace {

// Bit rates of the eight AMR-NB speech modes, 0 to 7.
constexpr int kQELAmrRates[8] = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};

void qelAmrDiagnostic(const char* text, int line) {
    std::fprintf(stderr, "%s:%d %s\n", "QELAudioDecoderAMR.cpp", line, text);
}

std::string qelWithoutFileScheme(std::string path) {
    if (path.rfind("file://", 0) == 0) path.erase(0, 7);
    return path;
}

}  // namespace

int32_t myround(double x) {
    return int32_t(x + 0.5);
}

int32_t QELAMRCalculateFrameSize(uint8_t header) {
    const int mode = (header >> 3) & 0x0F;
    // Only the speech modes have a size; the caller refuses the others.
    if (mode > 7) return 0;
    const int32_t payload = myround(kQELAmrRates[mode] / 50.0 / 8.0);
    return myround(payload + 0.5);
}

int64_t filesize(std::FILE* file) {
    const long at = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, at, SEEK_SET);
    return size;
}

int QELAMRReadFirstFrame(std::FILE* file, int32_t* frameSize, uint8_t* header) {
    const long at = std::ftell(file);
    std::fseek(file, 6, SEEK_SET);
    const int c = std::fgetc(file);
    if (c == EOF) return 0;
    std::fseek(file, at, SEEK_SET);
    *header = uint8_t(c);
    *frameSize = QELAMRCalculateFrameSize(*header);
    return 1;
}

bool QELAudioDecoder::setupAMRDecoder() {
    destate_ = Decoder_Interface_init();
    if (!destate_) {
        qelAmrDiagnostic("初始化AMR句柄出错", __LINE__);
        return false;
    }
    // The provider's file on disk: the local file, or a finished download's
    // cache file.
    const auto& provider = playbackItem_->fileProvider();
    std::string path = provider->cachedPath();
    if (path.empty()) {
        const auto url = provider->audioFile()->audioFileURL();
        path = url ? url->path() : std::string();
    }
    path = qelWithoutFileScheme(path);
    file_ = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!file_) {
        qelAmrDiagnostic("打开AMR文件失败", __LINE__);
        return false;
    }
    if (!QELAMRReadFirstFrame(file_, &stdFrameSize_, &stdFrameHeader_)) return false;
    // A first frame that is not speech (silence descriptor, no data, or an
    // undefined mode) gives no frame size to read the file by.
    if (stdFrameSize_ <= 1 || stdFrameSize_ > kAmrFrameBufferSize) return false;
    // Frames start behind the six-byte "#!AMR\n" header.
    std::fseek(file_, 6, SEEK_SET);
    return true;
}

std::vector<uint8_t> QELAudioDecoder::parseAMRDataWithData(uint64_t count) {
    std::vector<uint8_t> out;
    if (!file_ || !destate_ || stdFrameSize_ <= 1 || stdFrameSize_ > kAmrFrameBufferSize)
        return out;
    const uint64_t frames = count / 320;
    for (uint64_t i = 0; i < frames; ++i) {
        short samples[160] = {};
        unsigned char frame[kAmrFrameBufferSize] = {};
        int c = 0;
        while ((c = std::fgetc(file_)) != EOF && uint8_t(c) != stdFrameHeader_) {
        }
        if (c == EOF) break;
        frame[0] = stdFrameHeader_;
        const size_t want = size_t(stdFrameSize_ - 1);
        if (std::fread(frame + 1, 1, want, file_) != want) break;
        Decoder_Interface_Decode(destate_, frame, samples, 0);
        const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
        out.insert(out.end(), bytes, bytes + sizeof samples);
    }
    return out;
}

double QELAudioDecoder::durationOfAmrFilePath(const std::string& path) {
    std::FILE* file = std::fopen(qelWithoutFileScheme(path).c_str(), "rb");
    if (!file) {
        qelAmrDiagnostic("计算AMR时长  打开文件失败", __LINE__);
        return 0;
    }
    int32_t size = 0;
    uint8_t header = 0;
    double duration = 0;
    if (QELAMRReadFirstFrame(file, &size, &header) && size > 0) {
        duration = double(filesize(file) - 6) / size / 50;
    } else {
        qelAmrDiagnostic("计算AMR时长  读取AMR首帧失败", __LINE__);
    }
    std::fclose(file);
    return duration;
}

#pragma once
// A capture session joins inputs (the camera) to outputs (the QR reader, the
// preview layer). While it runs, every frame the fake camera shows
// (AVFoundation/CaptureCamera.h) goes to its outputs, provided it has a
// camera input; starting also hands them the frame on show at that moment.
#include <mutex>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "CoreGraphics/CGImage.h"

inline constexpr const char* AVCaptureSessionPresetHigh = "AVCaptureSessionPresetHigh";
inline constexpr const char* AVCaptureSessionPresetMedium = "AVCaptureSessionPresetMedium";
inline constexpr const char* AVCaptureSessionPresetLow = "AVCaptureSessionPresetLow";
inline constexpr const char* AVCaptureSessionPresetPhoto = "AVCaptureSessionPresetPhoto";
inline constexpr const char* AVCaptureSessionPreset640x480 = "AVCaptureSessionPreset640x480";
inline constexpr const char* AVCaptureSessionPreset1280x720 = "AVCaptureSessionPreset1280x720";

class AVCaptureSession;

class AVCaptureInput : public NSObject {
    PF_CLASS(AVCaptureInput, NSObject)
  public:
    AVCaptureInput() = default;
    // Whether the input delivers camera frames.
    virtual bool providesVideo() const { return false; }
};

// Where an output meets its session; handed to output delegates.
class AVCaptureConnection : public NSObject {
    PF_CLASS(AVCaptureConnection, NSObject)
  public:
    AVCaptureConnection() = default;
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

  private:
    bool enabled_ = true;
};

class AVCaptureOutput : public NSObject {
    PF_CLASS(AVCaptureOutput, NSObject)
  public:
    AVCaptureOutput() = default;
    // The session the output was added to.
    Ref<AVCaptureSession> session() const { return session_.lock(); }
    const Ref<AVCaptureConnection>& connection() const { return connection_; }

  protected:
    friend class AVCaptureSession;
    // A frame while the session runs (on the thread that showed it).
    virtual void receiveFrame(const CGImageRef& frame) {}
    virtual void didJoinSession() {}

  private:
    Weak<AVCaptureSession> session_;
    Ref<AVCaptureConnection> connection_;
};

class AVCaptureSession : public NSObject {
    PF_CLASS(AVCaptureSession, NSObject)
  public:
    AVCaptureSession() = default;
    ~AVCaptureSession() override;

    const std::string& sessionPreset() const { return preset_; }
    // Presets other than the AVCaptureSessionPreset… names are refused.
    bool canSetSessionPreset(const std::string& preset) const;
    void setSessionPreset(const std::string& preset);

    // An input is accepted once, and only one camera input per session.
    bool canAddInput(const Ref<AVCaptureInput>& input) const;
    void addInput(const Ref<AVCaptureInput>& input);
    void removeInput(const Ref<AVCaptureInput>& input);
    std::vector<Ref<AVCaptureInput>> inputs() const;

    // An output is accepted once, and not while it belongs to another session.
    bool canAddOutput(const Ref<AVCaptureOutput>& output) const;
    void addOutput(const Ref<AVCaptureOutput>& output);
    void removeOutput(const Ref<AVCaptureOutput>& output);
    std::vector<Ref<AVCaptureOutput>> outputs() const;

    void startRunning();
    void stopRunning();
    bool isRunning() const;

    // Frames reach outputs only through a camera input.
    bool hasVideoInput() const;

  private:
    void deliver(const CGImageRef& frame);

    mutable std::recursive_mutex mutex_;
    std::string preset_ = AVCaptureSessionPresetHigh;
    std::vector<Ref<AVCaptureInput>> inputs_;
    std::vector<Ref<AVCaptureOutput>> outputs_;
    int receiverToken_ = 0;  // 0 while stopped
};

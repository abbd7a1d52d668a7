/*
 * Passes camera frames from the fake camera to a session's outputs. Starting registers one
 * receiver with the camera; its callback ends in deliver(), which copies the output list under the
 * mutex and then calls the outputs without it. A non-zero receiver token is what running means, so
 * start, stop and deliver() test the same field. The mutex must be recursive, because
 * canAddInput() and deliver() call hasVideoInput() while already holding it.
 */
#include "AVFoundation/CaptureSession.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "AVFoundation/CaptureCamera.h"

namespace {

constexpr std::array<std::string_view, 6> kPresets = {
    AVCaptureSessionPresetHigh,  AVCaptureSessionPresetMedium,  AVCaptureSessionPresetLow,
    AVCaptureSessionPresetPhoto, AVCaptureSessionPreset640x480, AVCaptureSessionPreset1280x720};

template <class T>
bool contains(const std::vector<Ref<T>>& list, const Ref<T>& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

AVCaptureSession::~AVCaptureSession() {
    // The camera's callback holds the session weakly, so a session can be destroyed while it runs
    // and has to unregister here.
    if (receiverToken_) platform::testing::Camera::removeReceiver(receiverToken_);
}

bool AVCaptureSession::canSetSessionPreset(const std::string& preset) const {
    return std::find(kPresets.begin(), kPresets.end(), preset) != kPresets.end();
}

void AVCaptureSession::setSessionPreset(const std::string& preset) {
    if (!canSetSessionPreset(preset)) return;
    std::lock_guard lock(mutex_);
    preset_ = preset;
}

bool AVCaptureSession::canAddInput(const Ref<AVCaptureInput>& input) const {
    if (!input) return false;
    std::lock_guard lock(mutex_);
    if (contains(inputs_, input)) return false;
    // A second input without video is fine; a second one with video is refused.
    return !(input->providesVideo() && hasVideoInput());
}

void AVCaptureSession::addInput(const Ref<AVCaptureInput>& input) {
    if (!canAddInput(input)) return;
    std::lock_guard lock(mutex_);
    inputs_.push_back(input);
}

void AVCaptureSession::removeInput(const Ref<AVCaptureInput>& input) {
    std::lock_guard lock(mutex_);
    std::erase(inputs_, input);
}

std::vector<Ref<AVCaptureInput>> AVCaptureSession::inputs() const {
    std::lock_guard lock(mutex_);
    return inputs_;
}

bool AVCaptureSession::hasVideoInput() const {
    std::lock_guard lock(mutex_);
    return std::any_of(inputs_.begin(), inputs_.end(),
                       [](const Ref<AVCaptureInput>& i) { return i->providesVideo(); });
}

bool AVCaptureSession::canAddOutput(const Ref<AVCaptureOutput>& output) const {
    if (!output) return false;
    std::lock_guard lock(mutex_);
    if (contains(outputs_, output)) return false;
    // expired() is also true once a former session has been destroyed, so its outputs can join a
    // new one.
    return output->session_.expired();
}

void AVCaptureSession::addOutput(const Ref<AVCaptureOutput>& output) {
    if (!canAddOutput(output)) return;
    {
        std::lock_guard lock(mutex_);
        outputs_.push_back(output);
        output->session_ = std::static_pointer_cast<AVCaptureSession>(shared_from_this());
        output->connection_ = alloc<AVCaptureConnection>();
    }
    // Called after the lock is released, when session() and connection() already answer, so an
    // override can use both.
    output->didJoinSession();
}

void AVCaptureSession::removeOutput(const Ref<AVCaptureOutput>& output) {
    std::lock_guard lock(mutex_);
    // An output that belongs to another session must keep its session and connection, so one not
    // listed here is left untouched.
    if (!contains(outputs_, output)) return;
    std::erase(outputs_, output);
    output->session_.reset();
    output->connection_ = nullptr;
}

std::vector<Ref<AVCaptureOutput>> AVCaptureSession::outputs() const {
    std::lock_guard lock(mutex_);
    return outputs_;
}

void AVCaptureSession::startRunning() {
    {
        std::lock_guard lock(mutex_);
        if (receiverToken_) return;
        // A strong capture would let the registration keep the session alive, and the destructor
        // would not run until someone called stopRunning().
        receiverToken_ = platform::testing::Camera::addReceiver(
            [weak = Weak<AVCaptureSession>(std::static_pointer_cast<AVCaptureSession>(
                 shared_from_this()))](const CGImageRef& frame) {
                if (auto self = weak.lock()) self->deliver(frame);
            });
    }
    // What the camera already shows is the first frame the session sees.
    if (auto frame = platform::testing::Camera::currentFrame()) deliver(frame);
}

void AVCaptureSession::stopRunning() {
    int token = 0;
    {
        std::lock_guard lock(mutex_);
        // Clearing the token under the lock makes deliver() drop frames from then on, even before
        // the receiver is removed. A second stop finds 0 and does nothing.
        token = std::exchange(receiverToken_, 0);
    }
    if (token) platform::testing::Camera::removeReceiver(token);
}

bool AVCaptureSession::isRunning() const {
    std::lock_guard lock(mutex_);
    return receiverToken_ != 0;
}

void AVCaptureSession::deliver(const CGImageRef& frame) {
    std::vector<Ref<AVCaptureOutput>> outputs;
    {
        std::lock_guard lock(mutex_);
        if (!receiverToken_ || !hasVideoInput()) return;
        // Outputs are called from a copy, so one that adds or removes outputs while receiving a
        // frame does not disturb this loop.
        outputs = outputs_;
    }
    for (const auto& output : outputs) {
        if (output->connection_ && output->connection_->isEnabled()) output->receiveFrame(frame);
    }
}

#pragma once
// "扫一扫": reads a QR code from the camera inside the marked square (the
// rest dimmed) or from a picture of the album, and acts on its text: a
// person's card ("vantrel://…zv_id=") opens the person, a group's card
// ("group_no=") the group, an http or https address is offered for opening
// outside the app, anything else is an invalid code. A number is the part
// after its key up to "&" or "#", trimmed, and must look like one.
#include <string>
#include <vector>

#include "AVFoundation/CaptureDevice.h"
#include "AVFoundation/CaptureInput.h"
#include "AVFoundation/CaptureMetadataOutput.h"
#include "AVFoundation/CaptureSession.h"
#include "AVFoundation/CaptureVideoPreviewLayer.h"
#include "QuartzCore/CAShapeLayer.h"
#include "UIKit/ImagePicker/UIImagePickerController.h"
#include "app/Base/ZVBasicVc.h"

class ZVQrScanVc : public ZVBasicVc,
                   public AVCaptureMetadataOutputObjectsDelegate,
                   public UIImagePickerControllerDelegate {
    PF_CLASS(ZVQrScanVc, ZVBasicVc)
  public:
    static constexpr const char* kHint = "将二维码放入框内，即可自动扫描";
    static constexpr const char* kInvalid = "识别无效二维码";

    // What a scanned text is.
    struct Reading {
        enum class Kind { Person, Group, Address, Invalid } kind = Kind::Invalid;
        std::string value;  // the number or the address
    };
    static Reading read(const std::string& text);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void setCropRect(CGRect rect);
    bool canUserCamear();
    void setupCamera();
    void buutClicked();
    void qrStringUrl(const std::string& text);
    void entVc(const std::string& number);
    void entOther();

    void didOutputMetadataObjects(AVCaptureMetadataOutput& output,
                                  const std::vector<Ref<AVMetadataObject>>& objects,
                                  const Ref<AVCaptureConnection>& connection) override;
    void didFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                       const UIImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(UIImagePickerController& picker) override;

    const Ref<AVCaptureSession>& session() const { return session_; }
    const Ref<AVCaptureMetadataOutput>& output() const { return output_; }
    const Ref<CAShapeLayer>& cropLayer() const { return cropLayer_; }

  private:
    Ref<ZVQrScanVc> me();
    void restart();

    Ref<AVCaptureDevice> device_;
    Ref<AVCaptureDeviceInput> input_;
    Ref<AVCaptureMetadataOutput> output_;
    Ref<AVCaptureSession> session_;
    Ref<AVCaptureVideoPreviewLayer> preview_;
    Ref<CAShapeLayer> cropLayer_;
};

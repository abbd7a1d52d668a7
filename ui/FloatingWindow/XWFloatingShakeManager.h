#pragma once
// The one light haptic tick of the floating window, given when the
// dragged bubble enters the cancel corner's zone.
#include "Core/NSObject.h"

class UIImpactFeedbackGenerator;

class XWFloatingShakeManager : public NSObject {
    PF_CLASS(XWFloatingShakeManager, NSObject)
  public:
    // The single instance of this process, made on first use.
    static Ref<XWFloatingShakeManager> share();

    void init();
    // Readies the generator and gives one light impact.
    void shake();

  private:
    Ref<UIImpactFeedbackGenerator> generator_;
};

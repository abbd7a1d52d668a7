#pragma once
// The body of a message inside a message cell, and the table that picks the
// view for a message type. Each view fills itself from the message and asks
// for a content size, from which the cell sizes its content area and bubble.
//
// Views are made per type by makers registered in the current runtime. The
// chat views' own types (100 to 106) are there from the start; other
// libraries add theirs with registerMessageView (the plan library: 108 to
// 110, from its install function). Every type without a maker, the time
// label 107 included, gets the unknown-type view. Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "UIKit/UIView.h"

class KBChatBaseMessage;

class KBChatReuseMessageView : public UIView {
    PF_CLASS(KBChatReuseMessageView, UIView)
  public:
    using Maker = std::function<Ref<KBChatReuseMessageView>()>;

    KBChatReuseMessageView() = default;

    // A new view for a local message type.
    static Ref<KBChatReuseMessageView> messageViewWithMessageType(uint64_t type);
    // The layout file a type's view is made from; "KBChatUnknownMessageView"
    // for every type without one (video and plan views are made in code).
    static std::string messageViewIdentifierForMessageType(uint64_t type);
    // Makes `type` use `maker` from now on in this runtime (an empty maker
    // gives the type back to the unknown view).
    static void registerMessageView(uint64_t type, Maker maker);
    // The view of a layout file: its last top-level object, when that is a
    // message view; null otherwise.
    static Ref<KBChatReuseMessageView> viewFromNib(const std::string& name);

    // The size the view asks for; setting it lays the view out at once.
    CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize size);
    CGSize intrinsicContentSize() const override { return contentSize_; }

    // Fills the view for a message and sets the content size.
    virtual void setupViewWithMessage(const Ref<KBChatBaseMessage>& message) {}
    // After a change of the message's state or sub-state.
    virtual void updateUIWithMessage(const Ref<KBChatBaseMessage>& message) {}

  private:
    CGSize contentSize_{0, 0};
};

// The screen's width: bubble sizes are fractions of it.
CGFloat KBChatScreenWidth();
CGFloat KBChatScreenHeight();

#pragma once
// The round avatar of a user or a group: a label showing up to two UTF-16
// units of the name on a grey disc, with an image view of the same size
// over it that shows the avatar loaded from the file service. While the
// image is missing the letters show through. The look is fixed from the
// frame given at creation (screens make it square and final). Main thread
// only.
#include <optional>
#include <string>

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

class ZVUserHeaderView : public UILabel {
    PF_CLASS(ZVUserHeaderView, UILabel)
  public:
    void initWithFrame(CGRect frame) override;

    // Shows the name's first two units and starts loading the avatar of
    // `userId`: a 10-character id is a group's, any other a user's.
    void relaodDataWith(const std::optional<std::string>& name,
                        const std::optional<std::string>& userId);

    // The avatar addresses on the current API host. The id is
    // percent-escaped, so it can never add parameters to the query.
    static std::string ZVHeadImageUrlImage(const std::string& userId);
    static std::string ZVgroupHeadImageUrlImage(const std::string& groupId);

    const Ref<UIImageView>& headImage() const { return headImage_; }
    void setHeadImage(Ref<UIImageView> view) { headImage_ = std::move(view); }
    const std::optional<std::string>& userId() const { return userId_; }
    void setUserId(std::optional<std::string> id) { userId_ = std::move(id); }

  private:
    Ref<UIImageView> headImage_;
    std::optional<std::string> userId_;
};

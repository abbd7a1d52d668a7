#pragma once
// Row heights kept per table, and the measuring of template cells, for
// tables whose delegate works heights out itself (rows described by view
// models) rather than leaving them to the table.
//
// Each table has one cache, made on first use and living as long as the
// table. It keeps heights by index path until the table's data changes:
// reloadData or any batch of inserts, deletes, moves or reloads empties it,
// so a stored height is never answered for a row that is now a different
// one (the table asks again right after, and the answers refill it).
//
// A template cell is made once per reuse identifier from what the table has
// registered, is never shown, and is flagged so that a cell can tell it is
// only being measured (and skip work such as feeding a nested collection).
// It is measured at the table's width by its constraints, falling back to
// its sizeThatFits when the constraints give no height; a row also gets the
// separator's pixel, exactly as the table adds it to the rows it sizes.
// Header and footer templates are measured the same way, without the
// separator. Main thread only.
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include "Foundation/NSIndexPath.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewHeaderFooterView.h"

class CellHeightCache : public NSObject {
    PF_CLASS(CellHeightCache, NSObject)
  public:
    using CellConfiguration = std::function<void(UITableViewCell& cell)>;
    using HeaderFooterConfiguration = std::function<void(UITableViewHeaderFooterView& view)>;

    // The cache of `table`, made on first use.
    static Ref<CellHeightCache> forTableView(UITableView& table);

    // ---- Heights by index path ----
    bool has(const NSIndexPath& indexPath) const;
    // The stored height, or 0 when there is none.
    CGFloat get(const NSIndexPath& indexPath) const;
    void set(const NSIndexPath& indexPath, CGFloat height);
    // Forgets every height (the table's data changes do this).
    void invalidateAll();
    size_t count() const { return heights_.size(); }

    // ---- Template measuring ----
    // The stored height of `indexPath`; else the template cell of
    // `identifier`, configured by `configure`, measured, stored and
    // answered. An identifier with nothing registered is a programming
    // error: it goes to the assertion handler and 0 is answered, unstored.
    CGFloat heightForCellWithIdentifier(const std::string& identifier, const NSIndexPath& indexPath,
                                        const CellConfiguration& configure);
    // The same measuring, neither reading nor storing a height.
    CGFloat heightForCellWithIdentifier(const std::string& identifier,
                                        const CellConfiguration& configure);
    // A header or footer template, measured on every call (sections keep
    // no heights here).
    CGFloat heightForHeaderFooterViewWithIdentifier(const std::string& identifier,
                                                    const HeaderFooterConfiguration& configure);

    // The template of `identifier`, made on the first call; nullptr when the
    // table has nothing registered for it.
    Ref<UITableViewCell> templateCellForIdentifier(const std::string& identifier);
    Ref<UITableViewHeaderFooterView> templateHeaderFooterViewForIdentifier(
        const std::string& identifier);

    // Whether `view` is a template made by a height cache.
    static bool isTemplateLayoutCell(const UIView& view);

  private:
    void attach(UITableView& table);
    CGFloat tableWidth() const;
    // The height `view` takes at `width`: its content view's constraints,
    // else its own, else sizeThatFits.
    static CGFloat fittingHeight(UIView& view, UIView* content, CGFloat width);

    Weak<UITableView> table_;
    NotificationToken changes_;
    std::map<NSIndexPath, CGFloat> heights_;
    std::unordered_map<std::string, Ref<UITableViewCell>> cellTemplates_;
    std::unordered_map<std::string, Ref<UITableViewHeaderFooterView>> headerFooterTemplates_;
};

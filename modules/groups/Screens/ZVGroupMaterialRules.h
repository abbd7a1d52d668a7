#pragma once
// The rows of a group's information screen worked out as plain values:
// which rows show, their titles and heights. Hidden rows stay in the table
// 0 high with an empty title, so every section keeps its number of rows.
#include <functional>
#include <optional>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSIndexPath.h"

// Rows per section: the group's rows, the viewer's rows, the history row.
inline constexpr int kZVGroupMaterialRows[3] = {5, 3, 1};

// Whether a row shows, as far as the viewer's role and the group's share
// flag decide it: the share-link row shows to managers and, when sharing is
// allowed, to everyone; the management row to managers only.
bool zvGroupMaterialRowShown(int section, int row, bool manager, const std::string& allowShare);

// The row's title, or the empty string for a hidden row.
std::string zvGroupMaterialTitle(int section, int row, bool shown);

// The text the notice and introduction rows show: nothing before the group
// arrived, "暂无数据" for an empty text.
std::string zvGroupMaterialText(bool loaded, const std::optional<std::string>& text);

// The row's height at a 375-point-wide screen: 43 for a shown row, 0 for a
// hidden one; the notice and introduction rows 65 for one line, otherwise
// the wrapped height plus 54 (system font 12 over the width less 30).
CGFloat zvGroupMaterialHeight(int section, int row, bool shown, const std::string& text,
                              CGFloat screenWidth);

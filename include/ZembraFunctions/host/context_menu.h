// Context menus of checkable text items.
#pragma once

#include "cxx_standard.h"
#include <ZembraFunctions/push_macros.h>

#include <any>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "event.h"
#include "event_args.h"
#include <ZembraFunctions/export.h>

namespace ZembraFunctions::host {

/// One line of a ContextMenu: a text, a check mark and a value of the owner's.
class ZF_EXPORT MenuItem {
 public:
  /// An unchecked item showing text, with an empty Tag.
  explicit MenuItem(std::string text) : text_(std::move(text)) {}
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;

  const std::string& Text() const { return text_; }        ///< The line shown.
  void Text(std::string text) { text_ = std::move(text); }  ///< Sets the line shown.

  /// Any value, stored and returned unchanged.
  const std::any& Tag() const { return tag_; }
  void Tag(std::any tag) { tag_ = std::move(tag); }  ///< Stores a value.

  bool Checked() const { return checked_; }             ///< Whether a check mark shows.
  void Checked(bool checked) { checked_ = checked; }  ///< Shows or hides the check mark.

  /// Raised when the user picks the item; the sender is the item.
  Event<MenuItem, MenuItem&, const EventArgs&> Click;

 private:
  std::string text_;
  std::any tag_;
  bool checked_ = false;
};

/// A menu a right click opens, of checkable text items.
class ZF_EXPORT ContextMenu {
 public:
  /// The menu owns its items, which keep their order and index.
  explicit ContextMenu(std::vector<std::unique_ptr<MenuItem>> items) : items_(std::move(items)) {}
  ContextMenu(const ContextMenu&) = delete;
  ContextMenu& operator=(const ContextMenu&) = delete;

  /// The items, in order.
  std::span<const std::unique_ptr<MenuItem>> MenuItems() const { return items_; }

  /// Raised just before the menu is shown; the sender is the menu.
  Event<ContextMenu, ContextMenu&, const EventArgs&> Popup;

 private:
  std::vector<std::unique_ptr<MenuItem>> items_;
};

}  // namespace ZembraFunctions::host

#include <ZembraFunctions/pop_macros.h>

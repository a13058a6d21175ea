#pragma once
// The information area: a status line under the client area of a frame window that shows the
// help text of the menu item under the cursor, read from a resource library by the item's id
// (plus a text id base); a "disabled" text for disabled items, a "missing" text for items
// without help, and an "inactive" text once the menus close.
//
// Threads: the area lives on its frame's GUI thread; every call is made there.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/load_by_name.h"
#include "platform/resource/resource_library.h"
#include "platform/ui/frame_window.h"
#include "utility/ktxutlpp_api.h"

class KTXUTLPP_API myInfoArea : public merl::ui::WindowHandler {
 public:
  // The notification ids: each names the property whose change observers hear of.
  static const char* const inactiveTextId;
  static const char* const disabledTextId;
  static const char* const missingTextId;
  static const char* const resourceLibraryId;

  // What the area shows.
  enum ShownKind : std::uint8_t { kItemText = 0, kMissing = 1, kInactive = 2, kDisabled = 3 };

  // Observers hear the notification id and the property's new value (for the resource library,
  // its name).
  using Observer = std::function<void(const char* notificationId, const std::string& value)>;

  // Each attaches the area (window id `id`) to the frame, under its client area, and follows the
  // frame's menus. The help texts come from the library of that name or module, or, without one,
  // from the application's user resource library (platform/ui/user_resources.h).
  myInfoArea(merl::ui::FrameWindow* frame, const char* dllName, unsigned long id);
  myInfoArea(merl::ui::FrameWindow* frame, const merl::ModuleHandle& module, unsigned long id);
  myInfoArea(merl::ui::FrameWindow* frame, unsigned long id, const char* dllName);
  myInfoArea(merl::ui::FrameWindow* frame, unsigned long id);
  // Detaches the area from its frame when the frame is still there.
  ~myInfoArea() override;
  myInfoArea(const myInfoArea&) = delete;
  myInfoArea& operator=(const myInfoArea&) = delete;

  // The size the area asks its frame for: of its text on one line (w, h), width 2w/(lines + 1)
  // and height h times the lines.
  virtual merl::ui::Size minimumSize() const;

  // The library the help texts come from; null when there is none at all.
  virtual std::shared_ptr<const merl::ResourceLibrary> resourceLibrary() const;
  // Replaces the library (a null name or handle: the application's) and notifies
  // resourceLibraryId.
  virtual myInfoArea& setResourceLibrary(const merl::ModuleHandle& module);
  virtual myInfoArea& setResourceLibrary(const char* dllName);
  virtual unsigned long textIdBase() const { return textIdBase_; }
  virtual myInfoArea& setTextIdBase(unsigned long base);
  virtual std::string inactiveText() const { return inactiveText_; }
  virtual std::string disabledText() const { return disabledText_; }
  virtual std::string missingText() const { return missingText_; }
  // The forms with a string id read the text from the resource library (the base is not
  // added); a string the library lacks throws merl::ResourceError.
  virtual myInfoArea& setInactiveText(unsigned long stringId);
  virtual myInfoArea& setInactiveText(const std::string& text);
  virtual myInfoArea& setDisabledText(unsigned long stringId);
  virtual myInfoArea& setDisabledText(const std::string& text);
  virtual myInfoArea& setMissingText(unsigned long stringId);
  virtual myInfoArea& setMissingText(const std::string& text);
  virtual unsigned long lineCount() const { return lineCount_; }
  // Throws IInvalidParameter for 0 lines.
  virtual myInfoArea& setLineCount(unsigned long lines);
  // Starts or stops following a frame's menus; a null frame throws IInvalidParameter.
  virtual myInfoArea& handleEventsFor(merl::ui::FrameWindow* frame);
  virtual myInfoArea& stopHandlingEventsFor(merl::ui::FrameWindow* frame);
  // The help text of a menu item: string (id + base) of the resource library; empty when it has
  // none.
  virtual std::string itemText(unsigned long itemId) const;

  // The area follows frames only: these throw IInvalidRequest.
  myInfoArea& handleEventsFor(merl::ui::Window* window);
  myInfoArea& stopHandlingEventsFor(merl::ui::Window* window);

  void addObserver(Observer observer);
  ShownKind shownKind() const { return shownKind_; }
  // True while a menu text is shown, false once the inactive text is.
  bool menuActive() const { return menuActive_; }

  // The frame's menu events.
  void menuItemSelected(merl::ui::FrameWindow& frame, unsigned long itemId) override;
  void menuClosed(merl::ui::FrameWindow& frame) override;

 private:
  myInfoArea(merl::ui::FrameWindow* frame, unsigned long id, bool ownLibrary, const char* dllName,
             const merl::ModuleHandle* module);
  void show(const std::string& text, ShownKind kind);
  // Stores and shows a text when it differs, and notifies.
  myInfoArea& setText(std::string& stored, const std::string& text, ShownKind kind,
                      const char* notificationId);
  std::string libraryText(unsigned long stringId) const;
  void notify(const char* notificationId, const std::string& value);

  merl::ui::FrameWindow* frame_;
  merl::ui::Handle frameHandle_;  // to tell whether the frame is still there
  merl::ui::ControlId id_;
  ShownKind shownKind_ = kItemText;
  // The library of the area's own; null: the application's user resource library.
  std::shared_ptr<const merl::ResourceLibrary> library_;
  unsigned long textIdBase_ = 0;
  unsigned long lineCount_ = 1;
  std::string inactiveText_;
  std::string disabledText_;
  std::string missingText_;
  bool menuActive_ = false;
  std::vector<Observer> observers_;
};

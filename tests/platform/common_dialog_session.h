// The common dialogs' tests: the dialog test program showing one common dialog, the dialog
// found by its caption, its controls by id, and what its list boxes hold.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialog_test_program.h"

namespace dialog_test {

class CommonDialogSession {
 public:
  quorvel::test::Session& s() { return *session_; }
  HWND Dialog() { return quorvel::test::FindDialog(s(), caption_.c_str()); }
  HWND Item(int id) { return quorvel::test::DialogItem(s(), Dialog(), id); }
  std::vector<std::string> List(int id) { return quorvel::test::ListEntries(s(), Item(id)); }
  // The text of a list's selected entry, "" for none.
  std::string SelectedEntry(int id) {
    HWND list = Item(id);
    return s().OnProgram([&] {
      std::string text;
      auto sel = SendMessage(list, LB_GETCURSEL, 0, 0);
      if (sel >= 0) {
        text.resize(static_cast<size_t>(SendMessage(list, LB_GETTEXTLEN, sel, 0)) + 1);
        SendMessage(list, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(text.data()));
        text.resize(text.size() - 1);
      }
      return text;
    });
  }
  // Clicks an entry of a list box where it is shown.
  void ClickEntry(int listId, int index) {
    HWND list = Item(listId);
    RECT r = s().OnProgram([&] {
      RECT item{};
      SendMessage(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item));
      return item;
    });
    quorvel::test::ClickControlAt(s(), list, r.left + 4, (r.top + r.bottom) / 2);
  }
  // Clicks into an edit field and types over all it holds ("" clears it).
  void TypeOver(int editId, const std::string& text) {
    HWND edit = Item(editId);
    quorvel::test::ClickControl(s(), edit);
    s().OnProgram([&] { SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, -1)); });
    if (text.empty())
      quorvel::test::Press(s(), VK_BACK);
    else
      quorvel::test::Type(s(), text);
  }

 protected:
  // Starts the test program, which runs `show` once its owner window exists; `show` opens the
  // dialog with this caption.
  void Start(std::string caption, std::function<int(HWND owner)> show) {
    caption_ = std::move(caption);
    program = std::move(show);
    session_ = std::make_unique<quorvel::test::Session>(dialog_test::WinMain);
  }
  // Ends the test program now: for a subclass whose own members the program works on.
  void End() { session_.reset(); }

 private:
  std::string caption_;
  std::unique_ptr<quorvel::test::Session> session_;
};

}  // namespace dialog_test

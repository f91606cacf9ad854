// Message-filter hooks: the modal loops of dialogs and message boxes let them see each message
// first. Later hooks are called first; a hook passes a message on with CallNextHookEx.
#include <algorithm>
#include <vector>

#include "user/dialog_internal.h"

namespace {

struct Hook {
  uint32_t id;
  HOOKPROC proc;
};

std::vector<Hook>& Hooks() {
  static std::vector<Hook> hooks;  // first = called first
  return hooks;
}
uint32_t nextHookId = 1;

LRESULT CallFrom(size_t index, int code, WPARAM wParam, LPARAM lParam) {
  auto& hooks = Hooks();
  if (index >= hooks.size()) return 0;
  return hooks[index].proc(code, wParam, lParam);
}

}  // namespace

HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE, HTASK) {
  if (kind != WH_MSGFILTER || proc == nullptr) return HHOOK();
  uint32_t id = nextHookId++;
  Hooks().insert(Hooks().begin(), Hook{id, proc});
  return HHOOK(id);
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  auto& hooks = Hooks();
  auto it =
      std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.id == hook.value; });
  if (it == hooks.end()) return 0;
  return CallFrom(static_cast<size_t>(it - hooks.begin()) + 1, code, wParam, lParam);
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto& hooks = Hooks();
  auto it =
      std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.id == hook.value; });
  if (it == hooks.end()) return FALSE;
  hooks.erase(it);
  return TRUE;
}

BOOL CallMsgFilter(LPMSG msg, int code) {
  if (msg == nullptr || Hooks().empty()) return FALSE;
  return CallFrom(0, code, 0, reinterpret_cast<LPARAM>(msg)) != 0;
}

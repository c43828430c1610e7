/*
 * Builds, for one control window, a COM IAccessible that answers name, role, value and, for a
 * leaf, child count and states from a TAccessibleAnswers. Every other query goes to the system's
 * standard client object, or to the Own* answers when CreateStdAccessibleObject fails.
 * AnswerAccessible subclasses a control so that its first WM_GETOBJECT for OBJID_CLIENT creates
 * the object and later requests reuse it. WM_NCDESTROY removes the subclass, detaches the object
 * and frees the control's state. The object starts with one reference, its creator's; Detach nulls
 * the window handle and drops that reference, so clients still holding the object get
 * RPC_E_DISCONNECTED from value and location.
 */
#include "accessible.h"

#include <commctrl.h>
#include <oleacc.h>

#include <string>

#include "control_ids.h"
#include "dialogs.h"
#include "form_layout.h"
#include "text_area.h"

namespace karvelin::win32 {
namespace {

// The interface's identifier by __uuidof: MinGW's import library gives IID_IAccessible as an
// address in the import table, not as the GUID itself.

class TAccessible final : public IAccessible, public TAreaAccessible {
 public:
  // `standard` may be null. Its one reference belongs to this object and is released only when
  // this object's own count reaches zero.
  TAccessible(HWND area, IAccessible* standard, TAccessibleAnswers answers)
      : area_(area), standard_(standard), answers_(std::move(answers)) {}

  // wParam is passed on exactly as it came with WM_GETOBJECT, and the pointer handed out is the
  // IAccessible base, the only face clients see.
  LRESULT Result(WPARAM wParam) override {
    return LresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(this));
  }
  // area_ is cleared before the release, because a client may still hold references and must not
  // have this window read for it afterwards.
  void Detach() override {
    area_ = nullptr;
    Release();
  }

  // --- IUnknown ---
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    // IUnknown, IDispatch and IAccessible all answer with the same IAccessible pointer, since
    // IAccessible derives from both; any other interface is refused with a null pointer.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(IAccessible)) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Interlocked operations keep the count exact when references are taken or dropped on different
  // threads.
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // `left` is a local copy, so the return value is still valid after `delete this`.
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) {
      if (standard_) standard_->Release();
      delete this;
    }
    return static_cast<ULONG>(left);
  }

  // --- IDispatch: no type information; clients call IAccessible directly ---
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    // Zero type infos tell IDispatch clients not to ask GetTypeInfo, which is not implemented.
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // --- IAccessible ---
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    // With a standard object, each query without an answer of its own is forwarded unchanged.
    // Without one, it goes to the Own* fallback of the same name.
    return standard_ ? standard_->get_accParent(parent) : OwnGet_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    // A leaf reports no children even where the standard object would list some. A null pointer
    // check is needed here only because a leaf does not forward.
    if (!answers_.Leaf && standard_) return standard_->get_accChildCount(count);
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** dispatch) override {
    return standard_ ? standard_->get_accChild(child, dispatch) : OwnGet_accChild(child, dispatch);
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    // A CurrentName callback takes precedence over Name. Anything it throws, such as a failed
    // allocation, becomes E_OUTOFMEMORY, because exceptions must not cross the COM boundary.
    if (Self(child) && answers_.CurrentName) {
      try {
        return Text(answers_.CurrentName(), name);
      } catch (...) {
        return E_OUTOFMEMORY;
      }
    }
    // An empty Name means "not given", so the query falls through to the standard object or to
    // NoText.
    if (Self(child) && !answers_.Name.empty()) return Text(answers_.Name, name);
    return standard_ ? standard_->get_accName(child, name) : OwnGet_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    // The out value is nulled first, so a failing path leaves no stale BSTR for the caller to
    // free.
    if (!value) return E_POINTER;
    *value = nullptr;
    if (Self(child) && answers_.Value) {
      // After Detach the callback would read a window that is gone, so the call reports
      // disconnection instead.
      if (!area_) return RPC_E_DISCONNECTED;
      try {
        // A callback that returns nullopt falls through to the standard object. Without one, the
        // area itself answers S_FALSE with a null value.
        if (const std::optional<std::wstring> own = answers_.Value()) return Text(*own, value);
      } catch (...) {
        return E_OUTOFMEMORY;
      }
    }
    if (standard_) return standard_->get_accValue(child, value);
    return Self(child) ? S_FALSE : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return standard_ ? standard_->get_accDescription(child, description)
                     : OwnGet_accDescription(child, description);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!role) return E_POINTER;
    // A role of 0 means the standard object's role. Without a standard object there is no role to
    // give, hence E_INVALIDARG.
    if (Self(child) && answers_.Role != 0) {
      role->vt = VT_I4;
      role->lVal = answers_.Role;
      return S_OK;
    }
    if (standard_) return standard_->get_accRole(child, role);
    return E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    // A leaf's state is computed here. It is always focusable, adds focused while it holds the
    // keyboard focus, and adds invisible while hidden. A visible area without focus reports
    // STATE_SYSTEM_FOCUSABLE alone.
    if (!answers_.Leaf && standard_) return standard_->get_accState(child, state);
    if (!state) return E_POINTER;
    if (!Self(child)) return E_INVALIDARG;
    state->vt = VT_I4;
    state->lVal = STATE_SYSTEM_FOCUSABLE;
    if (area_ && GetFocus() == area_) state->lVal |= STATE_SYSTEM_FOCUSED;
    if (area_ && !IsWindowVisible(area_)) state->lVal |= STATE_SYSTEM_INVISIBLE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return standard_ ? standard_->get_accHelp(child, help) : OwnGet_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return standard_ ? standard_->get_accHelpTopic(file, child, topic)
                     : OwnGet_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return standard_ ? standard_->get_accKeyboardShortcut(child, shortcut)
                     : OwnGet_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
    return standard_ ? standard_->get_accFocus(child) : OwnGet_accFocus(child);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return standard_ ? standard_->get_accSelection(children) : OwnGet_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return standard_ ? standard_->get_accDefaultAction(child, action)
                     : OwnGet_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    return standard_ ? standard_->accSelect(flags, child) : OwnAccSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) override {
    return standard_ ? standard_->accLocation(left, top, width, height, child)
                     : OwnAccLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    return standard_ ? standard_->accNavigate(direction, start, end)
                     : OwnAccNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
    return standard_ ? standard_->accHitTest(x, y, child) : OwnAccHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return standard_ ? standard_->accDoDefaultAction(child) : OwnAccDoDefaultAction(child);
  }
  // Writing the name or value through MSAA is refused in both cases.
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

  // What the object answers itself where the system has no standard object (Wine).
  HRESULT OwnGet_accParent(IDispatch** parent) {
    // The fallbacks below serve only when standard_ is null. With no parent known, the answer is
    // S_FALSE with a null pointer.
    if (!parent) return E_POINTER;
    *parent = nullptr;
    return S_FALSE;
  }
  HRESULT OwnGet_accChild(VARIANT, IDispatch** dispatch) {
    if (!dispatch) return E_POINTER;
    *dispatch = nullptr;
    // The fallback object has no children, so every child id is invalid.
    return E_INVALIDARG;
  }
  // S_FALSE with a null BSTR reports "no text" without reporting an error.
  static HRESULT NoText(BSTR* text) {
    if (!text) return E_POINTER;
    *text = nullptr;
    return S_FALSE;
  }
  HRESULT OwnGet_accName(VARIANT, BSTR* name) { return NoText(name); }
  HRESULT OwnGet_accDescription(VARIANT, BSTR* text) { return NoText(text); }
  HRESULT OwnGet_accHelp(VARIANT, BSTR* text) { return NoText(text); }
  // The topic is zeroed even when `file` is null and the call fails with E_POINTER.
  HRESULT OwnGet_accHelpTopic(BSTR* file, VARIANT, long* topic) {
    if (topic) *topic = 0;
    return NoText(file);
  }
  HRESULT OwnGet_accKeyboardShortcut(VARIANT, BSTR* text) { return NoText(text); }
  HRESULT OwnGet_accDefaultAction(VARIANT, BSTR* text) { return NoText(text); }
  HRESULT OwnGet_accFocus(VARIANT* child) {
    if (!child) return E_POINTER;
    // VT_EMPTY means focus is elsewhere; CHILDID_SELF means this area holds it.
    child->vt = VT_EMPTY;
    if (area_ && GetFocus() == area_) {
      child->vt = VT_I4;
      child->lVal = CHILDID_SELF;
    }
    return S_OK;
  }
  HRESULT OwnGet_accSelection(VARIANT* children) {
    if (!children) return E_POINTER;
    children->vt = VT_EMPTY;
    return S_OK;
  }
  HRESULT OwnAccSelect(long flags, VARIANT child) {
    if (!Self(child)) return E_INVALIDARG;
    // Only SELFLAG_TAKEFOCUS has an effect; other flags are accepted and ignored.
    if ((flags & SELFLAG_TAKEFOCUS) && area_) SetFocus(area_);
    return S_OK;
  }
  HRESULT OwnAccLocation(long* left, long* top, long* width, long* height, VARIANT child) {
    if (!left || !top || !width || !height) return E_POINTER;
    if (!Self(child)) return E_INVALIDARG;
    RECT box{};
    // GetWindowRect gives screen coordinates. A box of (10, 20, 110, 70) yields left 10, top 20,
    // width 100 and height 50.
    if (!area_ || !GetWindowRect(area_, &box)) return RPC_E_DISCONNECTED;
    *left = box.left;
    *top = box.top;
    *width = box.right - box.left;
    *height = box.bottom - box.top;
    return S_OK;
  }
  HRESULT OwnAccNavigate(long, VARIANT, VARIANT* end) {
    if (!end) return E_POINTER;
    // No siblings are known, so navigation in any direction ends nowhere.
    end->vt = VT_EMPTY;
    return S_FALSE;
  }
  HRESULT OwnAccHitTest(long x, long y, VARIANT* child) {
    if (!child) return E_POINTER;
    child->vt = VT_EMPTY;
    RECT box{};
    // PtInRect excludes the right and bottom edges. With the box above, (109, 69) hits the area
    // and (110, 20) misses it.
    if (area_ && GetWindowRect(area_, &box) && PtInRect(&box, POINT{x, y})) {
      child->vt = VT_I4;
      child->lVal = CHILDID_SELF;
    }
    return S_OK;
  }
  // The area has no default action to perform.
  HRESULT OwnAccDoDefaultAction(VARIANT) { return DISP_E_MEMBERNOTFOUND; }

 private:
  // Only a VT_I4 holding CHILDID_SELF names the object itself; any other variant type, such as
  // VT_EMPTY, does not.
  static bool Self(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }
  static HRESULT Text(const std::wstring& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  HWND area_;
  IAccessible* standard_;
  TAccessibleAnswers answers_;
  LONG references_ = 1;  // the area's own reference
};

}  // namespace

// If CreateStdAccessibleObject fails, `standard` is reset to null rather than trusting the out
// pointer, and every query then uses the Own* fallbacks.
TAreaAccessible* TAreaAccessible::Create(HWND window, TAccessibleAnswers answers) {
  // Location, navigation and the parent from the system's standard object where it has one.
  IAccessible* standard = nullptr;
  if (FAILED(CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible),
                                       reinterpret_cast<void**>(&standard))))
    standard = nullptr;
  return new TAccessible(window, standard, std::move(answers));
}

// The output area's answers. Its name comes from the form's spec of txtOut, its role is text, it
// is a leaf, and its value is its whole text. If the window is not a TTextArea, the value is an
// empty string rather than nullopt, so the value never comes from the standard object.
TAreaAccessible* TAreaAccessible::Create(HWND area) {
  const TControlSpec& spec = Spec(TFormControl::txtOut);
  TAccessibleAnswers answers;
  answers.Name = Utf8ToWide(spec.AccessibleName);
  answers.Role = ROLE_SYSTEM_TEXT;
  answers.Leaf = true;
  answers.Value = [area]() -> std::optional<std::wstring> {
    const TTextArea* text = TTextArea::From(area);
    if (!text) return std::wstring();
    return text->WholeText();
  };
  return Create(area, std::move(answers));
}

namespace {

// This is the per-control state, owned by the subclass. Object stays null until the first client
// request.
struct TAnswering {
  TAccessibleAnswers Answers;
  TAreaAccessible* Object = nullptr;
};

LRESULT CALLBACK AnsweringProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                               DWORD_PTR data) {
  auto* answering = reinterpret_cast<TAnswering*>(data);
  // The cast keeps the low 32 bits of lParam, so the comparison with the negative OBJID_CLIENT
  // holds whether or not the high half arrives sign-extended.
  if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT) {
    try {
      if (!answering->Object)
        answering->Object = TAreaAccessible::Create(window, answering->Answers);
      return answering->Object->Result(wParam);
    } catch (...) {
      return 0;
    }
  }
  // WM_NCDESTROY is the window's last message. The subclass is removed before `answering` is
  // freed, so no later call can read the freed state.
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(window, AnsweringProc, id);
    if (answering->Object) answering->Object->Detach();
    delete answering;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

void AnswerAccessible(HWND control, TAccessibleAnswers answers) {
  auto* answering = new TAnswering{std::move(answers)};
  // On failure no WM_NCDESTROY will ever free the state, so it is freed here.
  if (!SetWindowSubclass(control, AnsweringProc, 1, reinterpret_cast<DWORD_PTR>(answering)))
    delete answering;
}

}  // namespace karvelin::win32

#!/usr/bin/env bash
# The chore check passes on the tree and fails on a copy of each chore planted
# in it, naming the copy's file and the chore.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
top=$(cd "$here/.." && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/scripts"
cp "$here/chores.txt" "$root/scripts/"
(cd "$top" && cp -r app components core interfaces plugins renderers sdk uikit "$root/")

bash "$here/check-chores.sh" "$root" >/dev/null || { echo "FAIL: the check refuses the tree as it is"; exit 1; }

# One planted copy per chore, each written the way the tree once wrote it.
mkdir -p "$root/app/planted"
plant() { cat >"$root/app/planted/$1"; }
plant Conversion.cpp <<'CPP'
std::string Narrow(const wchar_t* text)
{
    char buffer[260] = {};
    WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, 259, nullptr, nullptr);
    return buffer;
}
CPP
plant Folder.cpp <<'CPP'
std::wstring Folder()
{
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    return module;
}
CPP
plant Window.cpp <<'CPP'
LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    return DefWindowProcW(window, message, wParam, lParam);
}
CPP
plant Dialog.cpp <<'CPP'
INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    return FALSE;
}
CPP
plant Themes.cpp <<'CPP'
HMODULE Themes() { return LoadLibraryW(L"UxTheme.dll"); }
CPP
plant Point.cpp <<'CPP'
STDMETHODIMP CPoint::Advise(IUnknown* sink, DWORD* cookie) noexcept
{
    sinks_.push_back(sink);
    *cookie = DWORD(sinks_.size());
    return S_OK;
}
CPP
plant Seam.cpp <<'CPP'
Runner SetRunner(Runner runner)
{
    std::lock_guard lock(Slot().mutex);
    std::swap(Slot().runner, runner);
    return runner;
}
void SetTracker(Tracker tracker) { g_tracker = tracker ? tracker : &SystemTracker; }
CPP
plant Boundary.cpp <<'CPP'
HRESULT Run() noexcept
{
    try {
        return Work();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
CPP
plant Payload.cpp <<'CPP'
size_t Size(VARTYPE type)
{
    switch (type) {
    case VT_I1:
    case VT_UI1:
        return 1;
    default:
        return 0;
    }
}
CPP
plant Batch.cpp <<'CPP'
STDMETHODIMP CList::Batch(long count, QdCollectionChange* changes) noexcept
{
    for (long i = 0; i < count; ++i) {
        const QdCollectionChange& change = changes[i];
        switch (change.kind) {
        }
    }
    return S_OK;
}
CPP
plant Counting.cpp <<'CPP'
STDMETHODIMP CList::get_Item(IUnknown** item) noexcept
{
    *item = item_;
    if (item_)
        item_->AddRef();
    return S_OK;
}
void CList::Clear() noexcept { first_.Get()->Release(); }
CPP
plant Importer.cpp <<'CPP'
int CImport::Import(const char* path, ICharacter* target, ICharacter*, HWND)
{
    Records records;
    kit::CFileBytes bytes;
    if (bytes.Open(path) != 0)
        return 2;
    return Read(bytes.Bytes(), records) ? Build(records, target) : 1;
}
CPP
plant Dropped.cpp <<'CPP'
void Show(IQdPane* pane, IUnknown* object, bool wide) noexcept
{
    LONG width = 0;
    pane->get_Width(&width);
    if (wide)
        pane->put_Width(width * 2);
    ComPtr<IDispatch> face;
    // asked for its automation face
    object->QueryInterface(IID_PPV_ARGS(face.put()));
    (void)pane->putref_Font(nullptr);
    if (FAILED(pane->put_Width(1)) || SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(face.put()))))
        BestEffort(pane->put_Height(2));
    const HRESULT read = pane->get_Height(&width);
    Use(face.put_void());
    return wide ? pane->get_Width(&width) : pane->get_Height(&width);
}
CPP
plant Unit.cpp <<'CPP'
class CKeyUnit final : public CComObject<IOleUndoUnit> {
public:
    STDMETHODIMP Do(IOleUndoManager*) noexcept override;
};
template <class List>
class CListUnit
    : public CKeyEditUnit<List> {
};
class CNormalsUnit final : public CPluginUndoUnit {
};
CPP
plant Settings.cpp <<'CPP'
void Remember(HKEY key, const LOGFONTA& font)
{
    RegSetValueExA(key, "FontInfo", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&font), sizeof font);
    wchar_t text[64] = {};
    DWORD size = sizeof text;
    RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
}
CPP
plant Browse.cpp <<'CPP'
// Answers as GetOpenFileNameW does.
BOOL Browse(OPENFILENAMEW& open, bool save)
{
    return save ? GetSaveFileNameW(&open) : GetOpenFileNameW(&open);
}
OpenFilePrompter g_prompter = &GetOpenFileNameA;
CPP
plant Sizer.cpp <<'CPP'
void DrawBar(HDC dc, const RECT& bar)
{
    const HGDIOBJ old = SelectObject(dc, GetStockObject(GRAY_BRUSH));
    PatBlt(dc, bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top, PATINVERT);
    ::SelectObject (dc, old);
    const CSelectObject kept(dc, GetStockObject(BLACK_PEN));
}
CPP

plant StateDialog.cpp <<'CPP'
INT_PTR CALLBACK StateProc(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    auto* state = DialogObject<State>(dialog, message, lParam);
    if (message == WM_NCDESTROY)
        ForgetDialogObject(dialog);
    return FALSE;
}
CPP

plant Commands.cpp <<'CPP'
void CEditor::Execute(UINT command) noexcept
{
    switch (command) {
    case commandids::kUndo:
        if (host_) {
            host_->Undo(1);
        }
        break;
    case 139:
        Rewind();
        break;
    }
}
UINT Picked(UINT id)
{
    switch (id) {
    case 1:
        return 1;
    case 32917:
        return 2;
    }
    return 0;
}
int HeaderSize(int version)
{
    switch (version) {
    case 2:
        return 12;
    }
    return 8;
}
CPP

status=0
output=$(bash "$here/check-chores.sh" "$root" 2>&1) || status=$?
failed=0
[ "$status" -eq 1 ] || { echo "FAIL: the check answered $status on planted copies, not 1"; failed=1; }
for expected in \
    "app/planted/Conversion.cpp:4: wide/ANSI conversion" \
    "app/planted/Folder.cpp:4: program path" \
    "app/planted/Window.cpp:4: window keeping its object" \
    "app/planted/Dialog.cpp:4: window keeping its object" \
    "app/planted/Themes.cpp:1: themes library bound" \
    "app/planted/Point.cpp:4: connection-point cookies" \
    "app/planted/Seam.cpp:4: hand-made test seam" \
    "app/planted/Seam.cpp:7: hand-made test seam" \
    "app/planted/Boundary.cpp:5: catch-all answering E_OUTOFMEMORY" \
    "app/planted/Payload.cpp:4: VARIANT payload sizes" \
    "app/planted/Batch.cpp:5: collection batch reading" \
    "app/planted/Importer.cpp:4: importer reading its file by hand" \
    "app/planted/Counting.cpp:5: raw reference counting" \
    "app/planted/Counting.cpp:8: raw reference counting" \
    "app/planted/Dropped.cpp:4: dropped COM result" \
    "app/planted/Dropped.cpp:6: dropped COM result" \
    "app/planted/Dropped.cpp:9: dropped COM result" \
    "app/planted/Dropped.cpp:10: dropped COM result" \
    "app/planted/Unit.cpp:1: undo-unit class" \
    "app/planted/Unit.cpp:6: undo-unit class" \
    "app/planted/Settings.cpp:3: registry values" \
    "app/planted/Settings.cpp:6: registry values" \
    "app/planted/Browse.cpp:4: file dialogs" \
    "app/planted/Browse.cpp:6: file dialogs" \
    "app/planted/Sizer.cpp:3: GDI selection" \
    "app/planted/Sizer.cpp:5: GDI selection" \
    "app/planted/StateDialog.cpp:5: dialog procedure body" \
    "app/planted/Commands.cpp:9: numeric command label" \
    "app/planted/Commands.cpp:19: numeric command label"; do
  grep -q -F "$expected" <<<"$output" || { echo "FAIL: not reported: $expected"; failed=1; }
done
# Checked results, results that say they are best effort and results taken
# by a return or an assignment are not dropped.
for unexpected in 11 12 13 14 15; do
  ! grep -q -F "app/planted/Dropped.cpp:$unexpected: " <<<"$output" ||
    { echo "FAIL: a kept result was reported on line $unexpected"; failed=1; }
done
# A plug-in's unit on the plug-in unit base is its own.
! grep -q -F "app/planted/Unit.cpp:9: " <<<"$output" ||
  { echo "FAIL: a unit on the plug-in unit base was reported"; failed=1; }
# A comment that names a file dialog calls none.
! grep -q -F "app/planted/Browse.cpp:1: " <<<"$output" || { echo "FAIL: a comment naming a file dialog was reported"; failed=1; }
# The wrapper is the owner's way, not a copy.
! grep -q -F "app/planted/Sizer.cpp:6: " <<<"$output" || { echo "FAIL: the selection wrapper was reported"; failed=1; }
# Numbered labels that are no commands (a version, a count) stay.
for unexpected in 17 27; do
  ! grep -q -F "app/planted/Commands.cpp:$unexpected: " <<<"$output" ||
    { echo "FAIL: a label that is no command was reported on line $unexpected"; failed=1; }
done
# Test programs may stand in for the program as they like.
rm -rf "$root/app/planted"
mkdir -p "$root/app/planted"
cp "$root/core/system/TextConversion.cpp" "$root/app/planted/ConversionTest.cpp"
bash "$here/check-chores.sh" "$root" >/dev/null || { echo "FAIL: a test program was checked"; failed=1; }
# An exception whose file no longer makes the chore is stale.
printf '  app/planted/ConversionTest.cpp  a planted exception\n' >>"$root/scripts/chores.txt"
rm "$root/app/planted/ConversionTest.cpp"
status=0
output=$(bash "$here/check-chores.sh" "$root" 2>&1) || status=$?
if [ "$status" -ne 1 ] || ! grep -q "app/planted/ConversionTest.cpp no longer makes it" <<<"$output"; then
  echo "FAIL: a stale exception passed"; failed=1
fi
[ "$failed" -eq 0 ] || { printf '%s\n' "$output"; exit 1; }
echo "check-chores test: every planted chore was refused"

/*
 * A constant table of verbs becomes an OLE verb enumerator through the shared snapshot template,
 * with a traits type that tells it how to copy and free one entry. The table lists the same five
 * verbs that CWindowedControlCore::DoVerb accepts, so a verb added here needs a case there too.
 */
#include "ControlVerbs.h"

#include "com/EnumSnapshot.h"

#include <iterator>

namespace kinovane {

namespace {

constexpr DWORD kMenuVerb = OLEVERBATTRIB_ONCONTAINERMENU;
constexpr DWORD kQuietVerb = OLEVERBATTRIB_NEVERDIRTIES;

const OLEVERB kVerbs[] = {
    {OLEIVERB_PRIMARY, const_cast<LPOLESTR>(L"&Edit"), MF_STRING | MF_ENABLED, kMenuVerb | kQuietVerb},
    {OLEIVERB_SHOW, const_cast<LPOLESTR>(L"&Show"), MF_STRING | MF_ENABLED, kQuietVerb},
    {OLEIVERB_INPLACEACTIVATE, const_cast<LPOLESTR>(L"&Activate"), MF_STRING | MF_ENABLED, kQuietVerb},
    {OLEIVERB_UIACTIVATE, const_cast<LPOLESTR>(L"&UI Activate"), MF_STRING | MF_ENABLED, kQuietVerb},
    {OLEIVERB_HIDE, const_cast<LPOLESTR>(L"&Hide"), MF_STRING | MF_ENABLED, kQuietVerb},
};

// A verb's name is the caller's to free, as IEnumOLEVERB's callers do.
struct VerbTraits {
    static HRESULT Copy(const OLEVERB& from, OLEVERB* to) noexcept
    {
        *to = from;
        // The assignment above copied only the pointer to the table's literal. Replacing it with a
        // separate copy of the text keeps Free from ever being handed static memory.
        return SnapshotItemTraits<LPOLESTR>::Copy(from.lpszVerbName, &to->lpszVerbName);
    }
    static void Free(OLEVERB& item) noexcept { SnapshotItemTraits<LPOLESTR>::Free(item.lpszVerbName); }
};

} // namespace

HRESULT EnumControlVerbs(IUnknown* owner, IEnumOLEVERB** verbs) noexcept
{
    return CEnumSnapshot<IEnumOLEVERB, OLEVERB, VerbTraits>::Create(kVerbs, std::size(kVerbs), owner, verbs);
}

} // namespace kinovane

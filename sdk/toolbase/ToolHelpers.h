// Small helpers that the built-in tools, the 3D view and the main frame
// share: grid rounding, the modifier keys, the nearest vertex on screen,
// colour conversions and numbers as text for the property browser.
#pragma once

#include "EditCharacter2.h"
#include "Kinovane_h.h"
#include "VornHitTest.h"
#include "com/ComPtr.h"

#include <functional>

namespace kinovane {

// Whether a key was down when the message being handled was sent: what the
// mouse message tells (CMessageKeys below), else the thread's key state,
// which keeps step with the input queue, so that a Shift or Ctrl click
// counts even when the key is up again by the time the click is handled.
// The tools read keys through this one seam: posted keys do not reach the
// key state, so tests put their own reader in place (an empty one restores
// the keyboard's).
using KeyStateReader = std::function<bool(int virtualKey)>;
KeyStateReader ReplaceKeyStateReader(KeyStateReader reader);
bool IsKeyHeld(int virtualKey) noexcept;

// The modifier keys a mouse message brought with it, for the calls its
// handler makes: while one lives, the key reads here answer Shift and Ctrl
// from the message's key flags (MK_SHIFT, MK_CONTROL) and Alt from what the
// handler read (1 down, 0 up, -1 not read: then the keyboard answers)
// without asking the system, which under Wine is a round trip to its server
// at every gesture. The flags are set when the message is sent, so they also
// hold a key that the thread's key state has lost since (Wine puts a key
// that another process sent up again when the pointer enters a window). A
// replaced key reader still answers first. Made by the interface thread's
// mouse handlers (other threads read the keyboard); an inner one stands for
// a message handled inside the outer one's handler.
class CMessageKeys {
public:
    CMessageKeys(WPARAM mouseKeys, int alt) noexcept;
    ~CMessageKeys();
    CMessageKeys(const CMessageKeys&) = delete;
    CMessageKeys& operator=(const CMessageKeys&) = delete;

    // The keys of the message being handled on this thread, or null.
    static const CMessageKeys* Current() noexcept;
    // Whether the message tells the key's state (down then gets it).
    bool Tells(int virtualKey, bool& down) const noexcept;

private:
    WPARAM keys_;
    int alt_;
    DWORD thread_;
    CMessageKeys* outer_;
};

// The view's picking, or null when the view (or no view) offers none.
ComPtr<IVornHitTest> HitTestOf(ICharacterView* view) noexcept;

// A new BSTR of the text for a getter's out parameter.
HRESULT CopyTextOut(const wchar_t* text, BSTR* out) noexcept;

// Which of `count` keys (at most 32) are held, bit i for keys[i]: those the
// message being handled tells from it, the others in one look at the
// keyboard (or through the key seam).
ULONG HeldKeys(const int* keys, size_t count) noexcept;

// Bit 0 Shift, bit 1 Ctrl, read as HeldKeys reads them.
ULONG GetModifierKeys() noexcept;

// v to the nearest multiple of step, halves away from zero.
float RoundToStep(float v, float step) noexcept;
float SnapIfEnabled(float v, float step, bool enabled) noexcept;

// The first of the nearest visible vertices in front of the camera within
// radius of point, or -1; distanceSq gets its squared distance (radius² + 1
// when there is none).
int FindNearestScreenVertex(const tagVertex2d& point, const tagVornVertex* vertices, const tagVertexScreen* screen,
                            int count, float radius, float* distanceSq) noexcept;

// Where a transform of the mesh selection turns: the origin (kind 0), the mean
// of the selected vertices (kind 1; of all vertices with `all`), or the given
// point (any other kind).
tagVertex3d GetSelectionCenter(IMesh* mesh, SHORT origin, const tagVertex3d& point, bool all) noexcept;

// Faces name vertices by 16-bit indices: every tool that adds vertices
// refuses, before it changes anything, an edit that would leave the mesh with
// more than kMaxToolVertices. True (and the reason in the host's help text,
// when there is a host) when vertexCount + added is too many.
inline constexpr LONG kMaxToolVertices = 65535;
bool RefuseVertexOverflow(IEditCharacter2* host, LONG vertexCount, LONG added) noexcept;

// A colour reference (0x00BBGGRR) as three floats of 0 to 1, and back
// between two such colours.
void ColorRefToRgb(ULONG color, float rgb[3]) noexcept;
ULONG LerpRgb(const float from[3], const float to[3], float t) noexcept;

// value printed with `digits` fraction digits ("%.<digits>f" when fixed,
// else "%.<digits>g"), cut to the buffer (always terminated), and with
// `localize` in the user's number format.
void FormatFloatShort(char (&buffer)[32], float value, int digits, bool fixed, bool localize) noexcept;
void FormatFloat(char (&buffer)[64], float value, int digits, bool fixed, bool localize) noexcept;

// Calls visit for each direct child of the object, in order.
template <class Visit>
void ForEachChild(IUserObject* object, Visit visit) noexcept
{
    ComPtr<IUserObject> child;
    if (!object || FAILED(object->GetFirstChild(child.put())))
        return;
    while (child) {
        visit(child.Get());
        ComPtr<IUserObject> next;
        if (FAILED(child->GetNextSibling(next.put())))
            break;
        child = next;
    }
}

} // namespace kinovane

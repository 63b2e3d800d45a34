/*
 * Implements the helpers that tools share: key state, grid rounding, picking and averaging
 * vertices, the vertex limit, colours and number text. Key reads all end in HeldKeys, which asks a
 * replaced reader first, then the mouse message being handled, then the keyboard. The message
 * comes from a chain of CMessageKeys objects headed by g_messageKeys, which their constructors and
 * destructors push and pop. Apart from that chain and the replaceable reader, the functions keep
 * no state between calls.
 */
#include "ToolHelpers.h"

#include "LocaleNumber.h"
#include "Replaceable.h"
#include "mesh/MeshLock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace kinovane {

ComPtr<IVornHitTest> HitTestOf(ICharacterView* view) noexcept
{
    ComPtr<IVornHitTest> hit;
    if (view && FAILED(view->QueryInterface(IID_PPV_ARGS(hit.put()))))
        hit = nullptr;
    return hit;
}

namespace {

constexpr USHORT kVertexSelected = 1;
constexpr USHORT kVertexHidden = 2;
// Close to 1/255, so a byte of 255 becomes about 1.
constexpr float kByteToUnit = 0.003921569f;

// The message keys of the innermost handler running. Only the interface
// thread handles mouse messages; a plain variable, as a thread's own would
// cost more than the reading it saves under this toolchain.
CMessageKeys* g_messageKeys = nullptr;

CReplaceable<KeyStateReader>& KeyReader()
{
    // Built on first use, so it is ready even for a caller that runs during static initialisation.
    static CReplaceable<KeyStateReader> reader;
    return reader;
}

template <size_t Size>
void FormatInto(char (&buffer)[Size], float value, int digits, bool fixed, bool localize) noexcept
{
    buffer[0] = '\0';
    char format[32];
    // Builds the format first: 3 digits, not fixed, gives "%.3g".
    std::snprintf(format, sizeof format, "%s%d%s", "%.", digits, fixed ? "f" : "g");
    char scratch[64];
    std::snprintf(scratch, sizeof scratch, format, double(value));
    // In fixed form 2e38 with 2 digits takes 42 characters, of which a buffer of 32 keeps 31.
    std::snprintf(buffer, Size, "%s", scratch); // cut to the buffer, always ended
    if (localize)
        FormatLocaleNumberCopy(buffer, int(Size), digits);
}

} // namespace

// The caller frees the string. SysAllocString returns null for a null text, so that case also
// answers E_OUTOFMEMORY.
HRESULT CopyTextOut(const wchar_t* text, BSTR* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = SysAllocString(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

KeyStateReader ReplaceKeyStateReader(KeyStateReader reader)
{
    return KeyReader().Replace(std::move(reader));
}

// Objects must end in the reverse order of their making, as locals do, because each destructor
// puts back the head its constructor found.
CMessageKeys::CMessageKeys(WPARAM mouseKeys, int alt) noexcept
    : keys_(mouseKeys), alt_(alt), thread_(GetCurrentThreadId()), outer_(g_messageKeys)
{
    g_messageKeys = this;
}

CMessageKeys::~CMessageKeys()
{
    g_messageKeys = outer_;
}

const CMessageKeys* CMessageKeys::Current() noexcept
{
    const CMessageKeys* message = g_messageKeys;
    // Another thread gets null and so falls through to the keyboard.
    return message && message->thread_ == GetCurrentThreadId() ? message : nullptr;
}

bool CMessageKeys::Tells(int virtualKey, bool& down) const noexcept
{
    switch (virtualKey) {
    case VK_SHIFT:
        down = (keys_ & MK_SHIFT) != 0;
        return true;
    case VK_CONTROL:
        down = (keys_ & MK_CONTROL) != 0;
        return true;
    case VK_MENU:
        down = alt_ > 0;
        // With alt_ at -1 the result is false, and the caller must ignore down and ask elsewhere.
        return alt_ >= 0;
    default:
        return false;
    }
}

bool IsKeyHeld(int virtualKey) noexcept
{
    return HeldKeys(&virtualKey, 1) != 0;
}

ULONG HeldKeys(const int* keys, size_t count) noexcept
{
    // One bit per key in a 32-bit ULONG; keys beyond that are ignored.
    count = std::min<size_t>(count, 32);
    ULONG held = 0;
    if (KeyReader().Replaced()) {
        try {
            // An empty reader drops through to the message and the keyboard.
            if (const KeyStateReader reader = KeyReader().Current()) {
                for (size_t i = 0; i < count; ++i)
                    if (reader(keys[i]))
                        held |= 1u << i;
                return held;
            }
        } catch (...) {
            // An exception must not leave a noexcept function, so a reader that throws counts as
            // no key held.
            return 0;
        }
    }
    const CMessageKeys* message = CMessageKeys::Current();
    // Bits of the keys the message could not answer. For Shift, Ctrl and Alt with Alt not read,
    // only bit 2 (value 4) stays set.
    ULONG untold = 0;
    for (size_t i = 0; i < count; ++i) {
        bool down = false;
        if (!message || !message->Tells(keys[i], down))
            untold |= 1u << i;
        else if (down)
            held |= 1u << i;
    }
    if (!untold)
        return held;
    // One look at the keyboard for the rest: under Wine each key read on its
    // own is a round trip to the server.
    if ((untold & (untold - 1)) == 0) {
        // Clearing the lowest set bit left nothing, so exactly one key is open and a single
        // GetKeyState is enough.
        for (size_t i = 0; i < count; ++i)
            if ((untold & (1u << i)) && GetKeyState(keys[i]) < 0)
                held |= 1u << i;
        return held;
    }
    BYTE state[256];
    const bool whole = GetKeyboardState(state) != FALSE;
    for (size_t i = 0; i < count; ++i) {
        if (!(untold & (1u << i)))
            continue;
        const int key = keys[i];
        // The high bit means down. A key outside the 256 entries, or a failed snapshot, is read on
        // its own.
        const bool down = whole && key >= 0 && key < 256 ? (state[key] & 0x80) != 0 : GetKeyState(key) < 0;
        if (down)
            held |= 1u << i;
    }
    return held;
}

ULONG GetModifierKeys() noexcept
{
    // The order here fixes the bits of the result: Shift is 1, Ctrl is 2.
    const int keys[] = {VK_SHIFT, VK_CONTROL};
    return HeldKeys(keys, std::size(keys));
}

float RoundToStep(float v, float step) noexcept
{
    float q = v / step;
    // Adding half towards the sign and then truncating rounds halves away from zero: with step 1,
    // 2.5 becomes 3 and -2.5 becomes -3.
    q = v > 0 ? q + 0.5f : q - 0.5f;
    // A quotient past the integers (a zero step) keeps its value, as truncation cannot hold it.
    if (!(std::fabs(q) < 2147483648.0f))
        return v;
    // The cast is defined only for quotients within int; the negated test above also turns back
    // NaN, as from 0 / 0.
    return float(int(q)) * step;
}

float SnapIfEnabled(float v, float step, bool enabled) noexcept
{
    return enabled ? RoundToStep(v, step) : v;
}

int FindNearestScreenVertex(const tagVertex2d& point, const tagVornVertex* vertices, const tagVertexScreen* screen,
                            int count, float radius, float* distanceSq) noexcept
{
    const float r2 = radius * radius;
    // Starts beyond the limit so that a vertex exactly on the radius counts: for radius 5, an
    // offset of (3, 4) gives 25, which is below 26.
    float best = r2 + 1;
    int found = -1;
    for (int i = 0; vertices && screen && i < count; ++i) {
        if ((vertices[i].flags & kVertexHidden) || screen[i].rhw < 0)
            continue;
        const float dx = point.x - screen[i].x;
        const float dy = point.y - screen[i].y;
        const float d2 = dx * dx + dy * dy;
        if (d2 <= r2 && d2 < best) {
            best = d2;
            found = i;
        }
    }
    if (distanceSq)
        *distanceSq = best;
    return found;
}

tagVertex3d GetSelectionCenter(IMesh* mesh, SHORT origin, const tagVertex3d& point, bool all) noexcept
{
    if (origin == 0)
        return {0, 0, 0};
    if (origin != 1)
        return point;
    // Only kind 1 needs the mesh, so the other kinds return before locking it.
    CMeshLock lock(mesh);
    // Summed in double, as adding many floats would lose small parts.
    double sum[3] = {0, 0, 0};
    int used = 0;
    for (int i = 0; lock.vertices && i < lock.vertexCount; ++i) {
        const tagVornVertex& v = lock.vertices[i];
        if (!all && !(v.flags & kVertexSelected))
            continue;
        sum[0] += v.x, sum[1] += v.y, sum[2] += v.z;
        ++used;
    }
    // Nothing selected, or no vertices, gives the origin instead of a division by zero.
    if (used == 0)
        return {0, 0, 0};
    return {float(sum[0] / used), float(sum[1] / used), float(sum[2] / used)};
}

bool RefuseVertexOverflow(IEditCharacter2* host, LONG vertexCount, LONG added) noexcept
{
    // Widened before adding so that two large counts cannot wrap. 65530 + 5 passes, 65530 + 6 is
    // refused, and so is a negative count.
    if (vertexCount >= 0 && added >= 0 && LONGLONG(vertexCount) + added <= kMaxToolVertices)
        return false;
    if (host)
        host->DisplayHelpText(L"The mesh cannot hold more than 65,535 vertices.", 0);
    return true;
}

void ColorRefToRgb(ULONG color, float rgb[3]) noexcept
{
    // Red is the lowest byte: 0x000080FF gives about 1, 0.5 and 0.
    rgb[0] = float(color & 0xFF) * kByteToUnit;
    rgb[1] = float((color >> 8) & 0xFF) * kByteToUnit;
    rgb[2] = float((color >> 16) & 0xFF) * kByteToUnit;
}

ULONG LerpRgb(const float from[3], const float to[3], float t) noexcept
{
    ULONG color = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const float c = from[channel] + t * (to[channel] - from[channel]);
        // Truncates: halfway from 0 to 1 is 127.5, stored as 127. Channels are expected within 0
        // to 1, as t is not clamped and only the low byte is kept.
        color |= (ULONG(LONG(c * 255.0f)) & 0xFF) << (8 * channel);
    }
    return color;
}

void FormatFloatShort(char (&buffer)[32], float value, int digits, bool fixed, bool localize) noexcept
{
    FormatInto(buffer, value, digits, fixed, localize);
}

void FormatFloat(char (&buffer)[64], float value, int digits, bool fixed, bool localize) noexcept
{
    FormatInto(buffer, value, digits, fixed, localize);
}

} // namespace kinovane

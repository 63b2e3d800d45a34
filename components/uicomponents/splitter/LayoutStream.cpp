/*
 * Turns the splitter's tree of panes, tab panes and arrays into a flat byte record and back.
 * Writing walks the tree and appends to one vector. Reading has two phases: the bytes are first
 * parsed into a tree of NodeRecords, with versions, ranges, counts and pane ids checked, and only
 * when all of it holds do the Apply functions rebuild the containers. Panes are not created on
 * loading; a record names existing ones by id, and they are moved to their new places. The cursor
 * remembers a failure, so readers may run on after one but test Ok before they use a count or
 * size.
 */
#include "LayoutStream.h"

#include <algorithm>
#include "PaneArray.h"
#include "Pane.h"
#include "TabPane.h"

#include "GlobalMemory.h"
#include "ByteCursor.h"
#include "ByteWriter.h"
#include "StreamRead.h"
#include "StreamWrite.h"

#include <olectl.h>
#include <cstring>
#include <string>

namespace kinovane {
namespace {

// Limits of what a layout may hold; far beyond any real window.
constexpr LONG kMaxCoordinate = 1 << 20;
// The root has depth 0, so containers at depths 0 to 32 pass. The limit bounds the recursion of
// ReadContainer and, after it, of ApplyContainer.
constexpr int kMaxDepth = 32;
// Includes the terminator: 65536 bytes are at most 32767 characters and the closing zero.
constexpr size_t kMaxCaptionBytes = 1 << 16;
constexpr size_t kMaxLayoutBytes = 64u << 20;

// ------------------------------------------------------------ writing

void WriteHeader(CByteWriter& out, const CSplitterNode& node)
{
    // The header takes 36 bytes: 4 for the version, 16 for the rectangle, then 2 + 2 + 4 + 2 + 4 +
    // 2. ReadHeader takes the fields in this same order, and ReadContainer's least size for a
    // child counts on the total.
    out.U32(kLayoutVersion);
    const RECT& rect = node.Rect();
    out.I32(rect.left);
    out.I32(rect.top);
    out.I32(rect.right);
    out.I32(rect.bottom);
    out.I16(node.Direction());
    out.I16(node.SizerPos());
    out.I32(node.FixedSize());
    out.I16(node.CreatingLayout());
    out.I32(node.MinSizeValue());
    // Flags are stored as -1 or 0 in 16 bits; Bool16 takes any value but zero as true.
    out.I16(node.Workspace() ? -1 : 0);
}

// A button takes 14 bytes of fixed fields and four image records. An image that is missing still
// takes 18 bytes, a type word and a null class id, so the smallest button is 14 + 4 * 18 = 86
// bytes.
void WriteButton(std::vector<BYTE>& bytes, const CPaneButton& button)
{
    CByteWriter out(bytes);
    out.U32(kLayoutVersion);
    out.I32(button.Id());
    out.I32(button.State());
    out.I16(button.IsToggle() ? -1 : 0);
    for (int i = 0; i < 4; ++i) {
        // Appends to the same vector that out writes to, so the images follow the fields directly.
        // A failure becomes an exception because this function has no result; the saving functions
        // run it inside ComBoundary.
        if (FAILED(AppendObjectRecord(bytes, button.Image(i))))
            throw std::bad_alloc();
    }
}

void WritePane(std::vector<BYTE>& bytes, CPane& pane)
{
    CByteWriter out(bytes);
    WriteHeader(out, pane);
    out.U32(kLayoutVersion);
    const CPane::Record record = pane.SavedRecord();
    if (record.caption) {
        // The length counts bytes with the terminator: "Log" gives 8. An empty caption gives 2,
        // which keeps it apart from no caption at all, stored as 0.
        const size_t length = SysStringLen(record.caption);
        out.U32(static_cast<unsigned long>((length + 1) * 2));
        out.Bytes(record.caption, length * 2);
        out.U16(0);
    } else {
        out.U32(0);
    }
    out.I32(record.popupRect.left);
    out.I32(record.popupRect.top);
    out.I32(record.popupRect.right);
    out.I32(record.popupRect.bottom);
    out.I16(record.appearance);
    out.I16(record.headerAppearance);
    out.I16(record.headerStyle);
    out.I16(record.headerPosition);
    out.I32(record.headerSize);
    out.I32(static_cast<long>(record.textColor));
    out.I32(static_cast<long>(record.backColor));
    out.I16(record.locked ? -1 : 0);
    out.I16(record.visibleState);
    out.I16(record.controlEvents ? -1 : 0);
    out.U32(static_cast<unsigned long>(pane.Buttons().size()));
    for (CPaneButton* button : pane.Buttons())
        WriteButton(bytes, *button);
}

void WriteNode(std::vector<BYTE>& bytes, CSplitterNode& node);

// The record is a version, the header with a version of its own, the child count and the children.
// The part that differs between arrays and tab panes follows the children and is written by
// WriteNode.
void WriteContainer(std::vector<BYTE>& bytes, CContainerNode& container)
{
    CByteWriter out(bytes);
    out.U32(kLayoutVersion);
    WriteHeader(out, container);
    out.I32(static_cast<long>(container.Children().size()));
    for (CSplitterNode* child : container.Children()) {
        out.U16(static_cast<unsigned>(child->Kind()));
        // The id belongs to the parent's record, not to the pane's: a pane saved alone has none,
        // and LoadNodeRecord expects none.
        if (child->Kind() == kKindPane)
            out.I32(static_cast<CPane*>(child)->Id());
        WriteNode(bytes, *child);
    }
}

void WriteNode(std::vector<BYTE>& bytes, CSplitterNode& node)
{
    CByteWriter out(bytes);
    switch (node.Kind()) {
    case kKindPane:
        WritePane(bytes, static_cast<CPane&>(node));
        break;
    case kKindArray: {
        auto& array = static_cast<CPaneArray&>(node);
        WriteContainer(bytes, array);
        out.U32(kLayoutVersion);
        out.I16(array.AutoArrayHosting() ? -1 : 0);
        out.I16(array.AllowDocking() ? -1 : 0);
        break;
    }
    case kKindTabPane: {
        auto& tabPane = static_cast<CTabPane&>(node);
        WriteContainer(bytes, tabPane);
        const CTabPane::Tail tail = tabPane.SavedTail();
        out.U32(kLayoutVersion);
        out.I16(tail.tabPosition);
        out.I16(tail.tabStyle);
        out.I32(tail.tabHeight);
        // The reserved fields are carried through unchanged: ReadContainer puts them back into the
        // Tail that ApplyTail receives.
        out.Bytes(tail.reserved, sizeof(tail.reserved));
        out.I16(tail.reservedWord);
        out.I16(tail.allowDocking ? -1 : 0);
        out.I32(static_cast<long>(tail.inactiveBackColor));
        out.I32(static_cast<long>(tail.activeTextColor));
        out.I32(static_cast<long>(tail.inactiveTextColor));
        // The active pane is saved as its position among the children, so the order of the
        // children written above must be the order they are loaded in.
        out.I32(tabPane.IndexOf(tabPane.Active()));
        break;
    }
    default:
        break;
    }
}

// ------------------------------------------------------------ reading

// The layout's own rules over the checked cursor.
bool Version(CByteCursor& in)
{
    // A cut-off number fails through Ok and keeps the cursor's own fault; a number that was read
    // but differs is reported as unsupported. Callers may ignore the result, since the cursor
    // remembers the failure.
    const uint32_t version = in.U32();
    return in.Ok() && (version == kLayoutVersion || in.Fail(ReadFault::Unsupported, "a layout of another version"));
}

// A value that must lie in [low, high].
long Ranged(CByteCursor& in, long value, long low, long high)
{
    // The value is returned even when it is out of range, so nobody may act on it before testing
    // Ok. An earlier failure is left as it is.
    if (in.Ok() && (value < low || value > high))
        in.Fail(ReadFault::Corrupt, "a layout value out of range");
    return value;
}

bool Bool16(CByteCursor& in)
{
    return in.I16() != 0;
}

// The parsed form of what WriteHeader writes. It is kept apart from the node so that a fault
// further on in the data leaves the node untouched.
struct HeaderRecord {
    RECT rect{};
    short direction = 0, sizerPos = 0, creatingLayout = 0;
    LONG fixedSize = -1, minSize = 0;
    bool workspace = false;
};

// Holds loaded pictures by reference until ApplyPane or LoadButtonRecord hands them to a button;
// if the rest of the data fails, they are released with the record.
struct ButtonRecord {
    LONG id = 0, state = 0;
    bool toggle = false;
    ComPtr<IPictureDisp> images[4];
};

// One type serves all three kinds. A pane uses pane, caption, paneRecord and buttons; an array the
// two flags; a tab pane tail and activeIndex. The kind must be set before ReadContainer runs,
// because it decides which tail is expected.
struct NodeRecord {
    short kind = kKindArray;
    CPane* pane = nullptr; // for a pane: the existing pane it names
    HeaderRecord header;
    std::vector<NodeRecord> children;
    bool autoArrayHosting = false, allowDocking = true;
    CTabPane::Tail tail;
    LONG activeIndex = -1;
    std::wstring caption;
    bool hasCaption = false;
    CPane::Record paneRecord;
    std::vector<ButtonRecord> buttons;
};

HeaderRecord ReadHeader(CByteCursor& in)
{
    HeaderRecord header;
    Version(in);
    // With both edges within 1048576 of zero, a width or height is at most 2097152, so later
    // subtraction of edges cannot overflow a LONG.
    header.rect.left = Ranged(in, in.I32(), -kMaxCoordinate, kMaxCoordinate);
    header.rect.top = Ranged(in, in.I32(), -kMaxCoordinate, kMaxCoordinate);
    header.rect.right = Ranged(in, in.I32(), -kMaxCoordinate, kMaxCoordinate);
    header.rect.bottom = Ranged(in, in.I32(), -kMaxCoordinate, kMaxCoordinate);
    header.direction = static_cast<short>(Ranged(in, in.I16(), 0, 1));
    header.sizerPos = static_cast<short>(Ranged(in, in.I16(), 0, 2));
    header.fixedSize = Ranged(in, in.I32(), -kMaxCoordinate, kMaxCoordinate);
    header.creatingLayout = static_cast<short>(Ranged(in, in.I16(), 0, 2));
    header.minSize = Ranged(in, in.I32(), -kMaxCoordinate, kMaxCoordinate);
    header.workspace = Bool16(in);
    return header;
}

// The persistent data of a standard picture: "lt\0\0", the size of the image
// and the image, an icon or a bitmap file. The image is checked here, bounds
// first, before the picture object reads it: its reader trusts the sizes
// that the data gives.
constexpr uint32_t kPictureMagic = 0x0000746C;

// The fields of a bitmap's info header that size its colour table and rows.
struct DibHeader {
    uint32_t size = 0;
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    uint32_t compression = 0, used = 0;
};

// The info header at the cursor; false for fewer than its 40 bytes or a
// header that says it is smaller.
bool ReadDibHeader(CByteCursor in, DibHeader& dib)
{
    // The cursor is passed by value, so the caller's own position does not move while the header
    // is looked at.
    if (in.Remaining() < 40)
        return false;
    dib.size = in.U32();
    dib.width = in.I32();
    dib.height = in.I32();
    in.Skip(2); // planes
    dib.bits = in.U16();
    dib.compression = in.U32();
    in.Skip(12); // image size and resolution
    dib.used = in.U32();
    return in.Ok() && dib.size >= 40;
}

// Bytes of a device-independent bitmap's header, colour table and rows, or
// false when the header describes none that can be sized.
bool DibBytes(const DibHeader& dib, uint64_t& needed, long maxSide)
{
    // Twice the side is allowed for the height because an icon's header counts its colour and mask
    // rows together; a negative height means rows stored from the top. Only uncompressed images
    // pass, as their size follows from width and depth. The limits also keep the products below
    // far inside 64 bits.
    if (dib.width < 0 || dib.width > maxSide || dib.height < -2 * maxSide || dib.height > 2 * maxSide ||
        dib.compression != BI_RGB)
        return false;
    const uint16_t bits = dib.bits;
    if (bits != 0 && bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    // Up to 8 bits, a count of zero means the full table: 4 bits give 16 colours, 8 bits give 256.
    // At greater depths a table exists only if the header gives a count.
    const uint64_t colours = bits <= 8 && bits > 0 ? (dib.used ? dib.used : (1u << bits)) : dib.used;
    if (colours > 256)
        return false;
    const uint64_t rows = static_cast<uint64_t>(dib.height < 0 ? -int64_t(dib.height) : dib.height);
    // Rows are padded to a multiple of four bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) /
    // 32 = 8 words, so 32 bytes instead of 30.
    const uint64_t stride = ((uint64_t(dib.width) * bits + 31) / 32) * 4;
    // Ten such rows with a 40-byte header and no colour table need 40 + 0 + 320 = 360 bytes.
    needed = dib.size + colours * 4 + stride * rows;
    return true;
}

bool PictureImageIsSound(const BYTE* data, size_t size)
{
    CByteCursor in(data, size);
    if (size >= 14 && data[0] == 'B' && data[1] == 'M') {
        // The place of the pixel rows stands at byte 10 of the 14-byte file header. After reading
        // it the cursor is at byte 14, where the info header begins.
        in.Skip(10);
        const uint32_t offset = in.U32();
        DibHeader dib;
        uint64_t needed = 0;
        if (offset < 14 || offset > size || !ReadDibHeader(in, dib) || !DibBytes(dib, needed, 16384))
            return false;
        return 14 + uint64_t(dib.size) <= offset && needed - dib.size <= size - offset;
    }
    // Without the bitmap mark the data must be an icon file: a zero word, a type of 1 for an icon
    // or 2 for a cursor, and the number of images.
    const uint16_t reserved = in.U16();
    const uint16_t type = in.U16();
    const uint16_t count = in.U16();
    if (!in.Ok() || reserved != 0 || (type != 1 && type != 2))
        return false;
    // The directory is 6 bytes and 16 for each image, so two images need at least 38 bytes.
    // Testing it here lets the loop read the entries without checking each one.
    if (count == 0 || 6 + uint64_t(count) * 16 > size)
        return false;
    for (uint16_t i = 0; i < count; ++i) {
        in.Skip(8); // width, height, colours, planes and bits as the directory gives them
        const uint64_t bytes = in.U32();
        const uint64_t offset = in.U32();
        // The offset is tested first so that size - offset cannot wrap around.
        if (offset > size || bytes > size - offset)
            return false;
        DibHeader dib;
        uint64_t needed = 0;
        // The header is read from the image's own bytes only, with a side of 256 as the limit. An
        // image stored as PNG has no such header and is refused.
        if (!ReadDibHeader(CByteCursor(data + offset, static_cast<size_t>(bytes)), dib) || !DibBytes(dib, needed, 256))
            return false;
        // The mask rows come after the colour rows.
        const uint64_t colourRows = static_cast<uint64_t>(dib.height < 0 ? -int64_t(dib.height) : dib.height);
        const uint64_t maskRows = colourRows / 2;
        const uint64_t stride = ((uint64_t(dib.width) * dib.bits + 31) / 32) * 4;
        // Replaces the rows counted at full height by half as many colour rows and as many mask
        // rows of one bit a pixel. A 32 by 32 icon of 32 bits has height 64: 40 + 128 * 64 = 8232
        // becomes 40 + 128 * 32 + 4 * 32 = 4264.
        needed = needed - stride * colourRows + stride * maskRows + ((uint64_t(dib.width) + 31) / 32) * 4 * maskRows;
        if (needed > bytes)
            return false;
    }
    return true;
}

// An OLE object of the expected class, loaded from its persistent data.
bool ReadObject(CByteCursor& in, const CLSID& expected, IUnknown** object)
{
    *object = nullptr;
    CLSID clsid{};
    if (!in.Bytes(&clsid, sizeof(clsid)))
        return false;
    // A null class id stands for no object: it succeeds with object left null, which is what
    // AppendObjectRecord writes for a missing image.
    if (clsid == CLSID_NULL)
        return true;
    // Only the standard classes: a stream nobody checked must not choose
    // what code runs.
    if (clsid != expected)
        return in.Fail(ReadFault::Unsupported, "an object of a class other than the standard picture or font");
    size_t length = in.Remaining();
    ComPtr<IPersistStream> persist;
    HRESULT result = E_FAIL;
    if (expected == CLSID_StdPicture) {
        if (in.Remaining() < 8)
            return in.Fail(ReadFault::Truncated, "a picture header");
        CByteCursor head = in; // a look ahead: the object reads its data itself
        const uint32_t magic = head.U32();
        const uint32_t size = head.U32();
        if (magic != kPictureMagic)
            return in.Fail(ReadFault::Corrupt, "a picture without its mark");
        // At least 8 bytes are known to remain, so the subtraction cannot wrap. The image must lie
        // wholly within the data before its content is looked at.
        if (size > in.Remaining() - 8)
            return in.Fail(ReadFault::Truncated, "a picture's image");
        if (!PictureImageIsSound(head.Here(), size))
            return in.Fail(ReadFault::Corrupt, "a damaged picture image");
        // The mark and the size word are part of the object's own data, so they are handed over
        // with the image.
        length = 8 + size_t(size);
        result = OleCreatePictureIndirect(nullptr, IID_IPersistStream, TRUE, persist.put_void());
    } else if (expected == CLSID_StdFont) {
        FONTDESC description{
            sizeof(FONTDESC), const_cast<LPOLESTR>(L"Tahoma"), {{80000, 0}}, 400, 1, FALSE, FALSE, FALSE};
        result = OleCreateFontIndirect(&description, IID_IPersistStream, persist.put_void());
    }
    if (FAILED(result) || !persist)
        return in.Fail(ReadFault::Corrupt, "an object that cannot be made");
    // The object reads from a stream that holds only its own data, and says
    // through its position how much it took.
    HGLOBAL memory = NewGlobalBlock(in.Here(), length);
    if (!memory)
        return in.Fail(ReadFault::Io, "no memory for an object's data");
    ComPtr<IStream> stream;
    // TRUE makes the stream the owner of the memory, which goes when the stream is released. Only
    // if no stream was made must the block be freed by hand.
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, stream.put()))) {
        GlobalFree(memory);
        return in.Fail(ReadFault::Io, "no stream for an object's data");
    }
    ULARGE_INTEGER streamSize{};
    streamSize.QuadPart = length;
    // A global block can be larger than was asked for, and the stream takes its size from the
    // block. Cutting it to length keeps the object from reading the bytes behind its data.
    stream->SetSize(streamSize);
    if (FAILED(persist->Load(stream.Get())))
        return in.Fail(ReadFault::Corrupt, "an object that does not load");
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &position)) || position.QuadPart > length)
        return in.Fail(ReadFault::Corrupt, "an object that read beyond its data");
    // Moves on by what the object really read, so the next record is looked for directly behind
    // it.
    in.Skip(static_cast<size_t>(position.QuadPart));
    return SUCCEEDED(persist->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object)));
}

bool ReadVariantObject(CByteCursor& in, const CLSID& expected, REFIID iid, void** object)
{
    *object = nullptr;
    // The type word comes before a missing object too, so it is required in each case.
    if (in.U16() != VT_DISPATCH)
        return in.Fail(ReadFault::Corrupt, "an object record of another type");
    ComPtr<IUnknown> loaded;
    if (!ReadObject(in, expected, loaded.put()))
        return false;
    // A missing object skips the query: the result is true with a null pointer, and callers must
    // expect that.
    if (loaded && FAILED(loaded->QueryInterface(iid, object)))
        return in.Fail(ReadFault::Corrupt, "an object of another interface");
    return in.Ok();
}

bool ReadButton(CByteCursor& in, ButtonRecord& button)
{
    Version(in);
    button.id = in.I32();
    button.state = in.I32();
    button.toggle = Bool16(in);
    // Stops at the first image that fails; the images already loaded stay in the record and are
    // released with it.
    for (ComPtr<IPictureDisp>& image : button.images) {
        if (!ReadVariantObject(in, CLSID_StdPicture, IID_IPictureDisp, image.put_void()))
            return false;
    }
    return in.Ok();
}

// Where the panes a record names come from: the list of the layout being
// loaded. Each may be named once.
struct ReadContext {
    std::function<CPane*(long id)> find;
    // The panes named so far, in the order read. ReadChild uses the list to refuse repeats, and
    // LoadNodeRecord to know which panes to take out of the tree.
    std::vector<CPane*> taken;
};

ReadContext ContextOver(const std::vector<CPane*>& panes)
{
    // The list is captured by reference, so it must outlive the context. An id that is not in it
    // gives null, which ReadChild turns into a failure.
    return ReadContext{[&panes](long id) -> CPane* {
                           for (CPane* pane : panes) {
                               if (pane->Id() == id)
                                   return pane;
                           }
                           return nullptr;
                       },
                       {}};
}

bool ReadPaneRecord(CByteCursor& in, NodeRecord& node)
{
    // The pane's id is not part of this record: ReadChild has already taken it, and LoadNodeRecord
    // knows the pane.
    node.header = ReadHeader(in);
    Version(in);
    const unsigned long captionBytes = in.U32();
    if (!in.Ok())
        return false;
    if (captionBytes != 0) {
        if (captionBytes % 2 != 0 || captionBytes > kMaxCaptionBytes)
            return in.Fail(ReadFault::Corrupt, "a caption of a bad length");
        // Tested before the string is allocated, so a false length costs no memory.
        if (in.Remaining() < captionBytes)
            return in.Fail(ReadFault::Truncated, "a caption");
        std::wstring text(captionBytes / 2, L'\0');
        in.Bytes(text.data(), captionBytes);
        // The string keeps a terminator of its own, so the stored one is required and then
        // dropped. A caption of 2 bytes becomes an empty string with hasCaption set.
        if (text.back() != L'\0')
            return in.Fail(ReadFault::Corrupt, "a caption without its terminator");
        text.pop_back();
        node.caption = std::move(text);
        node.hasCaption = true;
    }
    CPane::Record& record = node.paneRecord;
    record.popupRect.left = Ranged(in, in.I32(), -kMaxCoordinate, kMaxCoordinate);
    record.popupRect.top = Ranged(in, in.I32(), -kMaxCoordinate, kMaxCoordinate);
    record.popupRect.right = Ranged(in, in.I32(), -kMaxCoordinate, kMaxCoordinate);
    record.popupRect.bottom = Ranged(in, in.I32(), -kMaxCoordinate, kMaxCoordinate);
    record.appearance = in.I16();
    record.headerAppearance = in.I16();
    record.headerStyle = in.I16();
    record.headerPosition = static_cast<short>(Ranged(in, in.I16(), 0, 3));
    record.headerSize = Ranged(in, in.I32(), 0, kMaxCoordinate);
    record.textColor = static_cast<OLE_COLOR>(in.I32());
    record.backColor = static_cast<OLE_COLOR>(in.I32());
    record.locked = Bool16(in);
    record.visibleState = static_cast<short>(Ranged(in, in.I16(), 0, kShown | kOpen | kFloating));
    record.controlEvents = Bool16(in);
    // The count is checked by dividing the bytes left, which cannot overflow as a multiplication
    // could: with 1000 bytes left, 11 buttons are the most that pass. This happens before the
    // vector grows to the count.
    const unsigned long count = in.U32();
    if (!in.Ok())
        return false;
    // Every button takes at least 86 bytes.
    if (count > in.Remaining() / 86)
        return in.Fail(ReadFault::Corrupt, "more buttons than the layout holds");
    node.buttons.resize(count);
    for (ButtonRecord& button : node.buttons) {
        if (!ReadButton(in, button))
            return false;
    }
    return in.Ok();
}

bool ReadContainer(CByteCursor& in, ReadContext& context, NodeRecord& node, int depth);

bool ReadChild(CByteCursor& in, ReadContext& context, NodeRecord& parent, NodeRecord& child, int depth)
{
    const unsigned short kind = in.U16();
    if (!in.Ok())
        return false;
    // The test relies on kKindArray being the highest kind. A tab pane may hold panes only, and
    // ApplyContainer depends on this when it casts the active child to CPane.
    if (kind > kKindArray || (parent.kind == kKindTabPane && kind != kKindPane))
        return in.Fail(ReadFault::Corrupt, "a child of an unknown kind");
    child.kind = static_cast<short>(kind);
    if (kind == kKindPane) {
        const long id = in.I32();
        if (!in.Ok())
            return false;
        // Without a lookup function no pane can be found, so a record that names one fails.
        child.pane = context.find ? context.find(id) : nullptr;
        if (!child.pane)
            return in.Fail(ReadFault::Corrupt, "a pane the splitter does not have");
        // A pane named twice would end up in two places of the tree.
        if (std::find(context.taken.begin(), context.taken.end(), child.pane) != context.taken.end())
            return in.Fail(ReadFault::Corrupt, "a pane named twice");
        context.taken.push_back(child.pane);
        return ReadPaneRecord(in, child);
    }
    // The child's kind is already set above, as ReadContainer needs it; only containers add to the
    // depth.
    return ReadContainer(in, context, child, depth + 1);
}

bool ReadContainer(CByteCursor& in, ReadContext& context, NodeRecord& node, int depth)
{
    if (depth > kMaxDepth)
        return in.Fail(ReadFault::LimitExceeded, "containers nested too deep");
    Version(in);
    node.header = ReadHeader(in);
    // Like the buttons, children are limited by the bytes left: 2 for the kind and 36 for the
    // header make 38, so 100 bytes allow two children at most.
    const long count = in.I32();
    if (!in.Ok())
        return false;
    // Every child takes at least its kind word and a header.
    if (count < 0 || static_cast<unsigned long>(count) > in.Remaining() / 38)
        return in.Fail(ReadFault::Corrupt, "more children than the layout holds");
    node.children.resize(static_cast<size_t>(count));
    for (NodeRecord& child : node.children) {
        if (!ReadChild(in, context, node, child, depth))
            return false;
    }
    Version(in);
    // The tail is chosen by the kind the caller set, not by anything in the data at this point.
    if (node.kind == kKindArray) {
        node.autoArrayHosting = Bool16(in);
        node.allowDocking = Bool16(in);
    } else {
        CTabPane::Tail& tail = node.tail;
        tail.tabPosition = in.I16();
        tail.tabStyle = in.I16();
        tail.tabHeight = Ranged(in, in.I32(), 0, kMaxCoordinate);
        in.Bytes(tail.reserved, sizeof(tail.reserved));
        tail.reservedWord = in.I16();
        tail.allowDocking = Bool16(in);
        tail.inactiveBackColor = static_cast<OLE_COLOR>(in.I32());
        tail.activeTextColor = static_cast<OLE_COLOR>(in.I32());
        tail.inactiveTextColor = static_cast<OLE_COLOR>(in.I32());
        // -1 means no active pane. With no children the range shrinks to -1 alone.
        node.activeIndex = Ranged(in, in.I32(), -1, count - 1);
    }
    return in.Ok();
}

// ------------------------------------------------------------ applying

void ApplyHeader(CSplitterNode& node, const HeaderRecord& header)
{
    node.SetRect(header.rect);
    // A layout is read while the splitter builds: every node finishes with
    // the tree, whatever phase was saved.
    node.SetHeaderFields(header.direction, header.sizerPos, header.fixedSize, node.CreatingLayout(), header.minSize,
                         header.workspace);
}

void ApplyPane(CPane& pane, const NodeRecord& record)
{
    ApplyHeader(pane, record.header);
    std::vector<CPaneButton*> buttons;
    buttons.reserve(record.buttons.size());
    for (const ButtonRecord& saved : record.buttons) {
        // A button that cannot be made is passed over, and the pane gets the others.
        CPaneButton* button = CPaneButton::Create(&pane, saved.id);
        if (!button)
            continue;
        button->SetFields(saved.id, saved.state, saved.toggle);
        for (int i = 0; i < 4; ++i)
            button->SetImage(i, saved.images[i].Get());
        buttons.push_back(button);
    }
    CPane::Record values = record.paneRecord;
    // A pane saved without a caption gets null, not an empty string. The string is freed right
    // after ApplyRecord, so ApplyRecord must not keep the pointer.
    BSTR caption = record.hasCaption
                       ? SysAllocStringLen(record.caption.data(), static_cast<UINT>(record.caption.size()))
                       : nullptr;
    values.caption = caption;
    pane.ApplyRecord(values, std::move(buttons));
    SysFreeString(caption);
}

// Works from the top down: each child is attached before its own record is applied. Callers first
// hold the panes the record names and take them out of the tree, because dropping the old children
// would otherwise reach them.
void ApplyContainer(ISplitterSite& site, CContainerNode& container, const NodeRecord& record)
{
    container.DropChildren();
    ApplyHeader(container, record.header);
    for (const NodeRecord& childRecord : record.children) {
        CSplitterNode* child = nullptr;
        if (childRecord.kind == kKindPane) {
            child = childRecord.pane;
            // A new container comes with a reference for this function, an existing pane does not.
            // Adding one here lets the ReleaseNode at the end of the loop serve both.
            child->AddNodeRef();
        } else if (childRecord.kind == kKindTabPane) {
            CTabPane* made = nullptr;
            // made starts as null, so a creation that fails is noticed below, and that child is
            // left out with all it contains.
            site.CreateTabPaneObject(container.MainInterface(), &made);
            child = made;
        } else {
            CPaneArray* made = nullptr;
            site.CreateArrayObject(container.MainInterface(), &made);
            child = made;
        }
        if (!child)
            continue;
        child->SetParentNode(&container);
        container.AppendChild(child);
        // Fired when the child is in the tree but before its record is applied, so a handler sees
        // a pane or container without its loaded values.
        site.FireChildInserted(child, nullptr, &container);
        if (childRecord.kind == kKindPane)
            ApplyPane(*childRecord.pane, childRecord);
        else
            ApplyContainer(site, static_cast<CContainerNode&>(*child), childRecord);
        child->ReleaseNode();
    }
    // The tail comes last because activating a pane needs the children in place.
    if (record.kind == kKindArray) {
        static_cast<CPaneArray&>(container).SetTail(record.autoArrayHosting, record.allowDocking);
    } else {
        auto& tabPane = static_cast<CTabPane&>(container);
        tabPane.ApplyTail(record.tail);
        // With -1 nothing is activated.
        if (record.activeIndex >= 0 && record.activeIndex < static_cast<LONG>(tabPane.Children().size()))
            tabPane.Activate(static_cast<CPane*>(tabPane.Children()[record.activeIndex]));
    }
}

} // namespace

// Walks the tree with a list of pending nodes instead of recursion. A null root gives an empty
// result, and so does running out of memory, rather than a partial list.
std::vector<CPane*> CollectPanes(CSplitterNode* root) noexcept
{
    std::vector<CPane*> panes;
    try {
        std::vector<CSplitterNode*> pending{root};
        while (!pending.empty()) {
            CSplitterNode* node = pending.back();
            pending.pop_back();
            if (!node)
                continue;
            if (node->Kind() == kKindPane) {
                panes.push_back(static_cast<CPane*>(node));
                continue;
            }
            const auto& children = static_cast<CContainerNode*>(node)->Children();
            // Added in reverse because nodes are taken from the end: children A, B, C are stored
            // as C, B, A, so A comes out first and the panes keep the order of the tree.
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
    } catch (...) {
        panes.clear();
    }
    return panes;
}

HRESULT WriteLayout(CPaneArray* root, SIZE client, std::vector<BYTE>& bytes) noexcept
{
    return ComBoundary([&] {
        bytes.clear();
        CByteWriter out(bytes);
        // The layout opens with 16 bytes: version, client width and height, and pane count. The
        // root follows without a kind word, since it must be an array.
        out.U32(kLayoutVersion);
        out.I32(client.cx);
        out.I32(client.cy);
        out.I32(static_cast<long>(CollectPanes(root).size()));
        WriteNode(bytes, *root);
        return S_OK;
    });
}

HRESULT ReadAndApplyLayout(ISplitterSite& site, CPaneArray* root, SIZE client, const BYTE* data, size_t size,
                           const std::function<void()>& beforeChange, size_t& consumed, ReadError& error) noexcept
{
    consumed = 0;
    error = ReadError{};
    return ComBoundary([&]() -> HRESULT {
        CByteCursor in(data, size);
        Version(in);
        const long width = in.I32();
        const long height = in.I32();
        // The saved rectangles belong to one client size and are not scaled, so even a difference
        // of one pixel refuses the layout.
        if (in.Ok() && (width != client.cx || height != client.cy))
            in.Fail(ReadFault::Corrupt, "a layout for another client size");
        // Declared before the context, which refers to this list while reading.
        const std::vector<CPane*> panes = CollectPanes(root);
        const long count = in.I32();
        if (in.Ok() && count != static_cast<long>(panes.size()))
            in.Fail(ReadFault::Corrupt, "a layout of another pane count");
        ReadContext context = ContextOver(panes);
        NodeRecord tree;
        tree.kind = kKindArray;
        if (in.Ok())
            ReadContainer(in, context, tree, 0);
        // Up to here the splitter is untouched: on failure the caller gets the fault in error, and
        // consumed stays 0.
        if (!in.Ok()) {
            error = in.Error();
            return ReadErrorResult(error);
        }
        // Sound throughout: only now does anything change.
        if (beforeChange)
            beforeChange();
        // The panes are held while they are out of the tree: for a moment
        // nothing else may.
        std::vector<ComPtr<IQdPane>> held;
        for (CPane* pane : panes)
            held.emplace_back(static_cast<IQdPane*>(pane));
        // The panes still sit in the containers that ApplyContainer is about to drop, so they are
        // detached first. A pane without a parent needs nothing.
        for (CPane* pane : panes) {
            if (CContainerNode* parent = pane->ParentNode())
                parent->RemoveNode(pane, false, 0);
        }
        ApplyContainer(site, *root, tree);
        // May be less than size: it marks where the layout ended, and what lies behind is not
        // looked at.
        consumed = in.Position();
        return S_OK;
    });
}

// ------------------------------------------------------- single records

HRESULT ReadRest(IStream* stream, std::vector<BYTE>& bytes, size_t limit) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        const ReadError error = ReadStreamRest(stream, bytes, limit);
        // A stream longer than any layout is refused as one that cannot be held.
        return error.fault == ReadFault::LimitExceeded ? E_OUTOFMEMORY : ReadErrorResult(error);
    });
}

// ReadRest takes the stream to its end, although other data may follow the record. This seeks back
// over the rest: 500 bytes read and 120 used move it back by 380, and a use of 0 returns to where
// reading began.
void RewindUnused(IStream* stream, size_t read, size_t used) noexcept
{
    if (read <= used)
        return;
    LARGE_INTEGER back{};
    // The difference is made signed before it is negated; a negative size_t would be a huge
    // positive number.
    back.QuadPart = -static_cast<LONGLONG>(read - used);
    stream->Seek(back, STREAM_SEEK_CUR, nullptr);
}

HRESULT AppendObjectRecord(std::vector<BYTE>& bytes, IUnknown* object) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        CByteWriter out(bytes);
        out.U16(VT_DISPATCH);
        ComPtr<IPersistStream> persist;
        // An object that is null or cannot save itself is recorded by a null class id, and loads
        // as no object.
        if (!object || FAILED(object->QueryInterface(IID_IPersistStream, persist.put_void()))) {
            const CLSID none = CLSID_NULL;
            out.Bytes(&none, sizeof(none));
            return S_OK;
        }
        ComPtr<IStream> stream;
        HRESULT result = CreateStreamOnHGlobal(nullptr, TRUE, stream.put());
        if (FAILED(result))
            return result;
        // Writes the class id before the object's data, the order in which ReadObject takes them.
        result = OleSaveToStream(persist.Get(), stream.Get());
        if (FAILED(result))
            return result;
        HGLOBAL memory = nullptr;
        GetHGlobalFromStream(stream.Get(), &memory);
        STATSTG stat{};
        stream->Stat(&stat, STATFLAG_NONAME);
        // The length written is taken from the stream, because the memory block behind it can be
        // larger.
        const size_t size = static_cast<size_t>(stat.cbSize.QuadPart);
        // The memory still belongs to the stream. Declared after it, the lock is given up before
        // the stream is released.
        const CGlobalLock locked(memory);
        if (!locked.Data() || locked.Size() < size)
            return E_OUTOFMEMORY;
        out.Bytes(locked.Data(), size);
        return S_OK;
    });
}

// The record is built in memory first, so a failure while it is being built leaves the stream
// unwritten.
HRESULT SaveNodeRecord(CSplitterNode& node, IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    std::vector<BYTE> bytes;
    const HRESULT result = ComBoundary([&] {
        WriteNode(bytes, node);
        return S_OK;
    });
    return FAILED(result) ? result : WriteExact(stream, bytes);
}

HRESULT LoadNodeRecord(CSplitterNode& node, IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    // May be null. The lookup is then empty, so a container record that names a pane is refused.
    ISplitterSite* site = node.Site();
    return ComBoundary([&]() -> HRESULT {
        std::vector<BYTE> bytes;
        HRESULT result = ReadRest(stream, bytes, kMaxLayoutBytes);
        if (FAILED(result))
            return result;
        CByteCursor in(bytes.data(), bytes.size());
        NodeRecord record;
        record.kind = node.Kind();
        // The panes come from the splitter's list of the layout being
        // loaded: outside a load that list is empty, and a record that names
        // a pane is refused whole.
        ReadContext context{site ? std::function<CPane*(long)>([site](long id) { return site->FindPaneById(id); })
                                 : std::function<CPane*(long)>(),
                            {}};
        if (node.Kind() == kKindPane) {
            // The record is applied to this very pane, so no id is read or looked up.
            record.pane = static_cast<CPane*>(&node);
            ReadPaneRecord(in, record);
        } else {
            ReadContainer(in, context, record, 0);
        }
        if (!in.Ok()) {
            // A record that fails changes nothing and puts the stream back where it was.
            RewindUnused(stream, bytes.size(), 0);
            return ReadErrorResult(in.Error());
        }
        // Done before anything is applied, so the stream stands behind the record whatever the
        // outcome below.
        RewindUnused(stream, bytes.size(), in.Position());
        if (node.Kind() == kKindPane) {
            ApplyPane(static_cast<CPane&>(node), record);
        } else if (site) {
            // As in ReadAndApplyLayout, panes are held while they have no parent, but here only
            // those the record names.
            std::vector<ComPtr<IQdPane>> held;
            for (CPane* pane : context.taken)
                held.emplace_back(static_cast<IQdPane*>(pane));
            for (CPane* pane : context.taken) {
                if (CContainerNode* parent = pane->ParentNode())
                    parent->RemoveNode(pane, false, 0);
            }
            ApplyContainer(*site, static_cast<CContainerNode&>(node), record);
        } else {
            return E_FAIL;
        }
        return S_OK;
    });
}

HRESULT SaveButtonRecord(CPaneButton& button, IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    std::vector<BYTE> bytes;
    const HRESULT result = ComBoundary([&] {
        WriteButton(bytes, button);
        return S_OK;
    });
    return FAILED(result) ? result : WriteExact(stream, bytes);
}

// Reads into a record of its own first, so a fault in the data leaves the button as it was and the
// stream at its start.
HRESULT LoadButtonRecord(CPaneButton& button, IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    return ComBoundary([&]() -> HRESULT {
        std::vector<BYTE> bytes;
        HRESULT result = ReadRest(stream, bytes, kMaxLayoutBytes);
        if (FAILED(result))
            return result;
        CByteCursor in(bytes.data(), bytes.size());
        ButtonRecord record;
        if (!ReadButton(in, record)) {
            RewindUnused(stream, bytes.size(), 0);
            return ReadErrorResult(in.Error());
        }
        RewindUnused(stream, bytes.size(), in.Position());
        button.SetFields(record.id, record.state, record.toggle);
        // All four images are set, also the missing ones, so an image the button had before does
        // not remain.
        for (int i = 0; i < 4; ++i)
            button.SetImage(i, record.images[i].Get());
        return S_OK;
    });
}

} // namespace kinovane

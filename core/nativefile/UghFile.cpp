#include "UghFile.h"

#include "UghBuild.h"
#include "UghDocument.h"
#include "UghSchemaNames.h"
#include "FileView.h"
#include "com/ComPtr.h"
#include "schema/SchemaText.h"
#include "streams/GrowingStream.h"
#include "StreamHelpers.h"
#include "tree/ProgramServices.h"

#include <cstring>
#include <string>

namespace kinovane {

int ReadUghFile(const char* path, ICharacter* target, ICharacter* /*current*/, HWND window) noexcept
{
    try {
        const std::wstring file = AnsiToWide(path);
        // The file is read once, in place: its view stays open (and the
        // file closed to writers) until the character is built.
        CFileView view;
        if (file.empty() || FAILED(view.Open(file.c_str())))
            return kUghFailed;

        CUghDocument document;
        const ReadError error = document.Parse(view.Data(), view.Size());
        if (error.fault == ReadFault::Unsupported) {
            ReportMessage(window, L"Unsupported file version", L"Error", MB_OK);
            return kUghUnsupportedVersion;
        }
        if (error.Failed()) {
            WriteLogF(L"Cannot load %ls: %hs, %hs (at byte %lu).", file.c_str(), ReadFaultName(error.fault), error.what,
                      static_cast<unsigned long>(error.at));
            return kUghFailed;
        }

        ComPtr<IUserClassRoot> root;
        ComPtr<IUserObject> top;
        if (!target || FAILED(target->QueryInterface(IID_PPV_ARGS(root.put()))) ||
            FAILED(target->QueryInterface(IID_PPV_ARGS(top.put()))))
            return kUghFailed;
        if (std::string why; !BuiltInSchemaNamesHold(document, top.Get(), why)) {
            WriteLogF(L"Cannot load %ls: %hs.", file.c_str(), why.c_str());
            return kUghFailed;
        }

        // Listeners see the inserted objects only once the character is
        // complete; recording ends however the build ends.
        struct Recording {
            IUserClassRoot* root;
            explicit Recording(IUserClassRoot* r) : root(r) { root->RecordEvents(TRUE); }
            ~Recording() { root->RecordEvents(FALSE); }
        } recording(root.Get());
        CUghBuilder builder(document);
        builder.Build(top.Get());
        return kUghOk;
    } catch (const std::bad_alloc&) {
        return kUghOutOfMemory;
    } catch (...) {
        return kUghFailed;
    }
}

int WriteUghFile(const char* path, ICharacter* source, IUserObject* /*settings*/, HWND /*window*/) noexcept
{
    try {
        const std::wstring file = AnsiToWide(path);
        ComPtr<IUserObject> object;
        if (file.empty() || !source || FAILED(source->QueryInterface(IID_PPV_ARGS(object.put()))))
            return kUghFailed;
        // A stream that grows by half of itself: a global memory block grows
        // by what each write needs, and a large character is written in many
        // small records.
        ComPtr<IStream> stream;
        if (FAILED(CreateMemoryStream(stream.put())))
            return kUghFailed;
        BYTE header[kUghHeaderSize] = {};
        std::memcpy(header, kUghMagic, sizeof kUghMagic);
        if (FAILED(WriteExact(stream.Get(), header, sizeof header)))
            return kUghFailed;
        const DWORD streamStart = GetStreamPos(stream.Get());
        // All copy flags: the character with every persisted descendant.
        if (FAILED(object->CopyToStream(stream.Get(), 0xFFFFFFFF)))
            return kUghFailed;
        std::memcpy(header + 4, &streamStart, sizeof streamStart);
        if (FAILED(RewindStream(stream.Get())) || FAILED(WriteExact(stream.Get(), header, sizeof header)) ||
            FAILED(RewindStream(stream.Get())) || FAILED(SaveStreamToFile(file.c_str(), stream.Get())))
            return kUghFailed;
        return kUghOk;
    } catch (...) {
        return kUghFailed;
    }
}

} // namespace kinovane

#include "TextureDecoding.h"

#include "ByteCursor.h"
#include "CreateFromDll.h"
#include "FileHandle.h"
#include "TextureFileChecks.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace kinovane {

namespace {

// The reader lies beside the module that holds this code: the plug-in in
// "Plugins", or a program with a "Plugins" folder beside it.
std::wstring ReaderPath()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ReaderPath), &module))
        return {};
    const std::wstring folder = ModuleFolder(module);
    if (folder.empty())
        return {};
    for (const std::wstring& candidate : {folder + kTextureReaderName, folder + L"Plugins\\" + kTextureReaderName})
        if (GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES)
            return candidate;
    return {};
}

DecodedTexture Refusal(std::string message)
{
    DecodedTexture refused;
    refused.message = std::move(message);
    return refused;
}

bool WriteExact(HANDLE pipe, const void* data, std::size_t size) noexcept
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(pipe, bytes, DWORD(std::min<std::size_t>(size, 1u << 20)), &written, nullptr) || written == 0)
            return false;
        bytes += written;
        size -= written;
    }
    return true;
}

bool ReadExact(HANDLE pipe, void* buffer, std::size_t size) noexcept
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (size > 0) {
        DWORD got = 0;
        if (!ReadFile(pipe, bytes, DWORD(std::min<std::size_t>(size, 1u << 20)), &got, nullptr) || got == 0)
            return false;
        bytes += got;
        size -= got;
    }
    return true;
}

std::uint32_t U32At(const std::uint8_t* bytes) noexcept
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// The watch of a reader: a thread of its own for as long as the reader
// lives (starting a thread for each decode costs tens of milliseconds under
// Wine). Each decode signals `start` and then `done`; a decode that does not
// finish in its time has its reader ended, which breaks the pipes the
// decode waits on.
struct ReaderWatch {
    CFileHandle process;
    CFileHandle start{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    CFileHandle done{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    CFileHandle quit{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<unsigned> seconds{10};
    std::atomic<bool> overran{false};

    void Run() noexcept
    {
        for (;;) {
            HANDLE idle[3] = {process.Get(), start.Get(), quit.Get()};
            if (WaitForMultipleObjects(3, idle, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
                return;
            HANDLE busy[3] = {process.Get(), done.Get(), quit.Get()};
            const DWORD waited = WaitForMultipleObjects(3, busy, FALSE, seconds.load() * 1000);
            if (waited == WAIT_TIMEOUT) {
                overran = true;
                TerminateProcess(process.Get(), WAIT_TIMEOUT);
            }
            if (waited != WAIT_OBJECT_0 + 1)
                return;
        }
    }
};

// The running reader: its process, the plug-in's ends of its pipes and its watch.
class CTextureReader {
public:
    static CTextureReader& Instance()
    {
        static CTextureReader reader;
        return reader;
    }
    ~CTextureReader() { Let(); }

    DecodedTexture Decode(FREE_IMAGE_FORMAT format, const std::vector<std::uint8_t>& bytes, unsigned seconds)
    {
        const std::lock_guard lock(lock_);
        const bool starting = !Running();
        if (starting && !Start())
            return Refusal("cannot be read: the texture reader \"TexFilesReader.exe\" could not be started");
        // A new reader loads its libraries while its first decode is timed.
        watch_->seconds = seconds + (starting ? 20 : 0);
        watch_->overran = false;
        SetEvent(watch_->start.Get());
        DecodedTexture decoded;
        bool answered = false;
        try {
            answered = Exchange(format, bytes, decoded);
        } catch (...) {
            Let();
            throw;
        }
        SetEvent(watch_->done.Get());
        if (answered && !watch_->overran)
            return decoded;
        // The reader faulted, ended or ran past its time: it is ended, and
        // the next decode starts a new one.
        const HANDLE process = process_.Get();
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
        DWORD exitCode = 0;
        GetExitCodeProcess(process, &exitCode);
        const bool overran = watch_->overran;
        Let();
        if (overran)
            return Refusal("made the reader run past its time of " + std::to_string(seconds) +
                           " seconds: the file is damaged");
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(exitCode));
        return Refusal(std::string("made the reader fail (") + code + "): the file is damaged");
    }

private:
    bool Running() const noexcept
    {
        return process_.Valid() && watch_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT;
    }

    // Closing the pipes ends a reader that waits for a request; the watch
    // ends on its own and lets go of its handles.
    void Let() noexcept
    {
        if (watch_)
            SetEvent(watch_->quit.Get());
        watch_.reset();
        input_.Close();
        output_.Close();
        process_.Close();
    }

    bool Start()
    {
        Let();
        const std::wstring reader = ReaderPath();
        if (reader.empty())
            return false;
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
        if (!CreatePipe(&inRead, &inWrite, &inherit, 1 << 16))
            return false;
        CFileHandle childInput(inRead), input(inWrite);
        if (!CreatePipe(&outRead, &outWrite, &inherit, 1 << 16))
            return false;
        CFileHandle output(outRead), childOutput(outWrite);
        if (!SetHandleInformation(input.Get(), HANDLE_FLAG_INHERIT, 0) ||
            !SetHandleInformation(output.Get(), HANDLE_FLAG_INHERIT, 0))
            return false;
        // Only the two pipe ends go to the reader, so that another process
        // started meanwhile cannot keep them open.
        HANDLE inherited[2] = {childInput.Get(), childOutput.Get()};
        SIZE_T listSize = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
        std::vector<std::uint8_t> listBytes(listSize);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
        const bool listed = InitializeProcThreadAttributeList(list, 1, 0, &listSize) &&
                            UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                      sizeof inherited, nullptr, nullptr);
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = listed ? sizeof startup : sizeof startup.StartupInfo;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = childInput.Get();
        startup.StartupInfo.hStdOutput = childOutput.Get();
        startup.lpAttributeList = listed ? list : nullptr;
        std::wstring commandLine = L"\"" + reader + L"\"";
        PROCESS_INFORMATION started{};
        const BOOL made = CreateProcessW(reader.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                         CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr,
                                         nullptr, &startup.StartupInfo, &started);
        if (listed)
            DeleteProcThreadAttributeList(list);
        if (!made)
            return false;
        CloseHandle(started.hThread);
        process_ = CFileHandle(started.hProcess);
        input_ = std::move(input);
        output_ = std::move(output);
        // The watch holds its own handle of the process.
        auto watch = std::make_shared<ReaderWatch>();
        HANDLE own = nullptr;
        if (!watch->start.Valid() || !watch->done.Valid() || !watch->quit.Valid() ||
            !DuplicateHandle(GetCurrentProcess(), started.hProcess, GetCurrentProcess(), &own,
                             SYNCHRONIZE | PROCESS_TERMINATE, FALSE, 0)) {
            TerminateProcess(started.hProcess, 1);
            Let();
            return false;
        }
        watch->process = CFileHandle(own);
        // The watch runs this module's code until the reader ends: the module
        // stays loaded for the rest of the process, or freeing it would pull
        // the code from under the thread.
        HMODULE pinned = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&ReaderPath), &pinned);
        try {
            std::thread([watch] { watch->Run(); }).detach();
        } catch (const std::system_error&) {
            TerminateProcess(started.hProcess, 1);
            Let();
            return false;
        }
        watch_ = std::move(watch);
        return true;
    }

    // Sends the request and reads the answer; false when the reader did not answer whole.
    bool Exchange(FREE_IMAGE_FORMAT format, const std::vector<std::uint8_t>& bytes, DecodedTexture& decoded)
    {
        std::uint8_t header[16] = {};
        const std::uint64_t size = bytes.size();
        const std::uint32_t magic = kTextureRequestMagic, number = std::uint32_t(format);
        std::memcpy(header, &magic, 4);
        std::memcpy(header + 4, &number, 4);
        std::memcpy(header + 8, &size, 8);
        if (!WriteExact(input_.Get(), header, sizeof header) || !WriteExact(input_.Get(), bytes.data(), bytes.size()))
            return false;
        std::uint8_t start[12];
        if (!ReadExact(output_.Get(), start, sizeof start) || U32At(start) != kTextureAnswerMagic ||
            U32At(start + 4) > std::uint32_t(TextureDecodeStatus::Refused) || U32At(start + 8) > 65536)
            return false;
        decoded.status = TextureDecodeStatus(U32At(start + 4));
        decoded.message.resize(U32At(start + 8));
        std::uint8_t size2[8];
        if (!ReadExact(output_.Get(), decoded.message.data(), decoded.message.size()) ||
            !ReadExact(output_.Get(), size2, sizeof size2))
            return false;
        decoded.width = U32At(size2);
        decoded.height = U32At(size2 + 4);
        if (decoded.status == TextureDecodeStatus::Refused)
            return decoded.width == 0 && decoded.height == 0;
        if (decoded.width == 0 || decoded.height == 0 || decoded.width > kMaxTextureSide ||
            decoded.height > kMaxTextureSide || std::uint64_t(decoded.width) * decoded.height > kMaxTexturePixels)
            return false;
        decoded.pixels.resize(std::size_t(decoded.width) * decoded.height * 4);
        return ReadExact(output_.Get(), decoded.pixels.data(), decoded.pixels.size());
    }

    std::mutex lock_;
    std::shared_ptr<ReaderWatch> watch_;
    CFileHandle process_;
    CFileHandle input_;
    CFileHandle output_;
};

} // namespace

bool ReaderStopsAtItsEnd(FREE_IMAGE_FORMAT format) noexcept
{
    switch (format) {
    case FIF_JPEG:
    case FIF_J2K:
    case FIF_JP2:
    case FIF_FAXG3:
    case FIF_PCX:
    case FIF_TARGA:
    case FIF_DDS:
        return false;
    default:
        return true;
    }
}

DecodedTexture DecodeInReaderProcess(FREE_IMAGE_FORMAT format, const std::vector<std::uint8_t>& bytes, unsigned seconds)
{
    return CTextureReader::Instance().Decode(format, bytes, seconds);
}

} // namespace kinovane

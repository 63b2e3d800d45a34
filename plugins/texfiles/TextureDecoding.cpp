#include "TextureDecoding.h"

#include "ByteCursor.h"
#include "FileHandle.h"
#include "TextureFileChecks.h"

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>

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
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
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

// The pipe ends the reader inherits, and only those (other handles of the
// process stay its own, so another process started meanwhile cannot keep the
// pipes open).
struct ReaderPipes {
    CFileHandle inputRead, inputWrite, outputRead, outputWrite;

    bool Create()
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE a = nullptr, b = nullptr, c = nullptr, d = nullptr;
        if (!CreatePipe(&a, &b, &inherit, 1 << 16))
            return false;
        inputRead = CFileHandle(a);
        inputWrite = CFileHandle(b);
        if (!CreatePipe(&c, &d, &inherit, 1 << 16))
            return false;
        outputRead = CFileHandle(c);
        outputWrite = CFileHandle(d);
        return SetHandleInformation(inputWrite.Get(), HANDLE_FLAG_INHERIT, 0) &&
               SetHandleInformation(outputRead.Get(), HANDLE_FLAG_INHERIT, 0);
    }
};

// Starts the reader with the two pipe ends as its standard handles.
bool StartReader(const std::wstring& reader, FREE_IMAGE_FORMAT format, ReaderPipes& pipes, PROCESS_INFORMATION& process)
{
    std::wstring commandLine = L"\"" + reader + L"\" " + std::to_wstring(int(format));
    HANDLE inherited[2] = {pipes.inputRead.Get(), pipes.outputWrite.Get()};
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
    startup.StartupInfo.hStdInput = pipes.inputRead.Get();
    startup.StartupInfo.hStdOutput = pipes.outputWrite.Get();
    startup.StartupInfo.hStdError = nullptr;
    startup.lpAttributeList = listed ? list : nullptr;
    // One start at a time in this process, so that the inheritable ends of
    // two decodes never go to the wrong reader.
    static std::mutex starting;
    const std::lock_guard lock(starting);
    const BOOL started = CreateProcessW(reader.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr,
                                        nullptr, &startup.StartupInfo, &process);
    if (listed)
        DeleteProcThreadAttributeList(list);
    pipes.inputRead.Close();
    pipes.outputWrite.Close();
    return started != FALSE;
}

// Reads the reader's answer and checks it against what the header stated.
DecodedTexture ParseAnswer(const std::vector<std::uint8_t>& answer)
{
    CByteCursor cursor(answer.data(), answer.size());
    if (cursor.U32() != kTextureAnswerMagic)
        return Refusal("made the reader stop without an answer");
    DecodedTexture decoded;
    const std::uint32_t status = cursor.U32();
    const std::uint32_t length = cursor.U32();
    const std::uint8_t* message = cursor.Take(length);
    decoded.width = cursor.U32();
    decoded.height = cursor.U32();
    if (!cursor.Ok() || status > std::uint32_t(TextureDecodeStatus::Refused))
        return Refusal("made the reader give a damaged answer");
    decoded.status = TextureDecodeStatus(status);
    decoded.message.assign(reinterpret_cast<const char*>(message), length);
    if (decoded.status == TextureDecodeStatus::Refused)
        return decoded;
    const std::uint64_t bytes = std::uint64_t(decoded.width) * decoded.height * 4;
    if (decoded.width == 0 || decoded.height == 0 || decoded.width > kMaxTextureSide ||
        decoded.height > kMaxTextureSide || bytes / 4 > kMaxTexturePixels || cursor.Remaining() != bytes)
        return Refusal("made the reader give a damaged answer");
    decoded.pixels.assign(cursor.Here(), cursor.Here() + bytes);
    return decoded;
}

} // namespace

bool ReaderStopsAtItsEnd(FREE_IMAGE_FORMAT format) noexcept
{
    switch (format) {
    case FIF_JPEG:
    case FIF_J2K:
    case FIF_JP2:
    case FIF_FAXG3:
        return false;
    default:
        return true;
    }
}

DecodedTexture DecodeInReaderProcess(FREE_IMAGE_FORMAT format, const std::vector<std::uint8_t>& bytes, unsigned seconds)
{
    const std::wstring reader = ReaderPath();
    if (reader.empty())
        return Refusal("cannot be read: the texture reader \"TexFilesReader.exe\" is missing");
    ReaderPipes pipes;
    PROCESS_INFORMATION process{};
    if (!pipes.Create() || !StartReader(reader, format, pipes, process))
        return Refusal("cannot be read: the texture reader could not be started");
    const CFileHandle processHandle(process.hProcess);
    const CFileHandle threadHandle(process.hThread);

    // The watch ends a reader that runs past its time; ending it breaks both
    // pipes, so the writes and reads below return.
    HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const CFileHandle finishedHandle(finished);
    bool overran = false;
    std::thread watch;
    try {
        watch = std::thread([&] {
            HANDLE waits[2] = {process.hProcess, finished};
            if (WaitForMultipleObjects(2, waits, FALSE, seconds * 1000) == WAIT_TIMEOUT) {
                overran = true;
                TerminateProcess(process.hProcess, WAIT_TIMEOUT);
            }
        });
    } catch (...) {
        TerminateProcess(process.hProcess, 1);
        return Refusal("cannot be read: the texture reader could not be watched");
    }

    std::vector<std::uint8_t> answer;
    try {
        for (std::size_t sent = 0; sent < bytes.size();) {
            DWORD written = 0;
            const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size() - sent, 1u << 20));
            if (!WriteFile(pipes.inputWrite.Get(), bytes.data() + sent, chunk, &written, nullptr) || written == 0)
                break; // the reader stopped reading: its answer tells why
            sent += written;
        }
        pipes.inputWrite.Close();
        const std::size_t limit = 64 + 4096 + kMaxTexturePixels * 4;
        std::uint8_t chunk[65536];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(pipes.outputRead.Get(), chunk, sizeof chunk, &got, nullptr) || got == 0)
                break;
            if (answer.size() + got > limit) {
                TerminateProcess(process.hProcess, 1);
                break;
            }
            answer.insert(answer.end(), chunk, chunk + got);
        }
    } catch (...) {
        TerminateProcess(process.hProcess, 1);
        SetEvent(finished);
        watch.join();
        throw;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    SetEvent(finished);
    watch.join();
    if (overran)
        return Refusal("made the reader run past its time of " + std::to_string(seconds) +
                       " seconds: the file is damaged");
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    if (exitCode != 0) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(exitCode));
        return Refusal(std::string("made the reader fail (") + code + "): the file is damaged");
    }
    return ParseAnswer(answer);
}

} // namespace kinovane
